"""Which pages may call the shell's commands, from real pages in the real main window: the
panel's pages are admitted on their default port only, the maker's other hosts are admitted but
are not the application's own page, and every other page, frame or forged message gets nothing
but the refusal."""

from __future__ import annotations

import json
import re
import time
from pathlib import Path

import pytest

from admission_fixtures import plain_pages, second_panel, slow_path  # noqa: F401  (fixtures)
from conftest import PANEL_HOST, SETTLE
from quillet_app import client_windows

REFUSED = "Command kelbo_app_ready not allowed by ACL"
NOT_OWN = "ready: not the application's own page"

CALL = """
<script>
function call(name, args, reportAs) {
  var shell = window.__KELBO_SHELL__;
  if (!shell) return report(reportAs, {ok: false, error: "<no page API>"});
  return settle(shell.core.invoke(name, args)).then(function (r) { return report(reportAs, r); });
}
</script>
"""


def page(script: str, body: str = "") -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + CALL +
            "<script>" + script + "</script></head><body>" + body + "</body></html>")


def go_to(address: str) -> str:
    """A start page that sends the main window on to `address`."""
    return page(f"location.href = {json.dumps(address)};")


CALL_READY = page('call("kelbo_app_ready", {}, "ready");')


def test_the_panel_page_is_admitted_and_is_the_own_page(panel, run_app):
    panel.page("/app/quillet", CALL_READY)
    run_app()
    assert panel.wait_report("ready") == {"ok": True, "value": None}


def test_the_default_port_written_out_is_admitted_another_port_is_refused(
        panel, run_app, second_panel):
    panel.page("/app/quillet", CALL_READY)
    run_app(f"https://{PANEL_HOST}:443/app/quillet")
    assert panel.wait_report("ready") == {"ok": True, "value": None}

    panel.reset()
    second_panel(8443).page("/app/quillet", CALL_READY)
    run_app(f"https://{PANEL_HOST}:8443/app/quillet")
    assert panel.wait_report("ready") == {"ok": False, "error": REFUSED}


@pytest.mark.parametrize("address, expected", [
    # The maker's bare domain is no sub-host of itself; a host two levels below it is.
    ("https://kelbo.example/t", {"ok": False, "error": REFUSED}),
    ("https://a.b.kelbo.example/t", {"ok": False, "error": NOT_OWN}),
    ("https://evil.example/t", {"ok": False, "error": REFUSED}),
])
def test_maker_hosts_other_than_the_panel(panel, run_app, address, expected):
    panel.page("/app/quillet", go_to(address))
    panel.page("/t", CALL_READY)
    run_app()
    assert panel.wait_report("ready") == expected


@pytest.mark.parametrize("port, host", [(80, PANEL_HOST), (8080, "localhost")])
def test_no_http_page_is_admitted(panel, run_app, plain_pages, port, host):
    # The panel host over http, and some other local server's page: neither is served by the
    # shell, so neither is a local caller, and no https grant matches.
    plain_pages(port).page("/t", CALL_READY)
    suffix = "" if port == 80 else f":{port}"
    panel.page("/app/quillet", go_to(f"http://{host}{suffix}/t"))
    run_app()
    assert panel.wait_report("ready") == {"ok": False, "error": REFUSED}


def test_a_foreign_page_loading_the_panel_is_judged_as_itself(panel, run_app, slow_path):
    # The foreign page starts a load of a slow panel page and invokes while that load is only
    # provisional: the call is judged by the foreign document that sent it, not by the address
    # being loaded. A pending navigation cancels the page's own requests, so the answers wait in
    # the foreign origin's storage until the page that reads them back reports.
    slow_path("/slow", 6.0)
    panel.page("/app/quillet", go_to("https://evil.example/foreign"))
    panel.page("/foreign", page("""
        function keep(name) {
          return function (r) { localStorage.setItem(name, JSON.stringify(r)); };
        }
        var shell = window.__KELBO_SHELL__;
        location.href = "https://quillet.kelbo.example/slow";
        settle(shell.core.invoke("kelbo_app_ready")).then(keep("at_once"));
        setTimeout(function () {
          settle(shell.core.invoke("kelbo_app_ready")).then(keep("while_loading"));
        }, 1000);
    """))
    panel.page("/slow", page('report("slow_loaded", location.href).then(function () {'
                             '  location.href = "https://evil.example/readback"; });'))
    panel.page("/readback", page("""
        report("kept", {at_once: JSON.parse(localStorage.getItem("at_once")),
                        while_loading: JSON.parse(localStorage.getItem("while_loading"))});
    """))
    run_app()
    assert panel.wait_report("slow_loaded") == f"https://{PANEL_HOST}/slow"
    kept = panel.wait_report("kept")
    assert kept == {"at_once": {"ok": False, "error": REFUSED},
                    "while_loading": {"ok": False, "error": REFUSED}}


@pytest.mark.parametrize("name, expected", [
    ("tavi_devtools", "Command tavi_devtools not found"),
    ("KELBO_APP_READY", "Command KELBO_APP_READY not allowed by ACL"),
    ("kelbo_app_ready ", "Command kelbo_app_ready  not allowed by ACL"),
])
def test_granted_but_unanswered_and_miswritten_names(panel, run_app, name, expected):
    panel.page("/app/quillet", page(f'call({json.dumps(name)}, {{}}, "answer");'))
    run_app()
    assert panel.wait_report("answer") == {"ok": False, "error": expected}


def test_the_page_cannot_post_past_its_page_api(panel, run_app):
    # The handler lives in the shell's own script world: a page that tries to post to it
    # directly, without the key, finds nothing to post to. Were such a message dispatched it
    # would start a second program.
    panel.page("/app/quillet", page("""
        var message = JSON.stringify({cmd: "kelbo_open_app_window",
                                      args: {url: "https://quillet.kelbo.example/nokey"}});
        var handlers = (window.webkit && window.webkit.messageHandlers) || {};
        var handler = handlers.kelboShell;
        settle(handler ? handler.postMessage(message) : "no handler")
          .then(function (r) { report("forged", r); });
    """))
    app = run_app()
    assert panel.wait_report("forged") == {"ok": True, "value": "no handler"}
    time.sleep(2)
    assert panel.requests_for("/nokey") == []
    assert [w for w in client_windows() if w.role == "main" and w.pid != app.pid] == []
    assert "dropped a command message" not in app.stderr()


def test_a_cross_origin_frame_gets_no_answer(panel, run_app):
    panel.page("/app/quillet", page("", body="<iframe src='https://evil.example/frame'></iframe>"))
    panel.page("/frame", page("""
        var got = {api: typeof window.__KELBO_SHELL__};
        try { got.top_api = typeof window.top.__KELBO_SHELL__; } catch (e) { got.top_api = "blocked"; }
        var handlers = window.webkit && window.webkit.messageHandlers;
        var handler = handlers && handlers.kelboShell;
        got.handler = typeof handler;
        var message = JSON.stringify({cmd: "kelbo_app_ready", args: {}, key: "0".repeat(32)});
        settle(handler ? handler.postMessage(message) : undefined).then(function (r) {
          got.forged = r;
          report("frame", got);
        });
    """))
    run_app()
    got = panel.wait_report("frame")
    assert got["api"] == "undefined"
    assert got["top_api"] in ("blocked", "undefined")
    assert got["forged"] == {"ok": True, "value": "<undefined>"}


def test_open_app_window_starts_a_second_program_on_the_serialized_address(panel, run_app):
    panel.page("/app/quillet", page(
        'call("kelbo_open_app_window", {url: "https://QUILLET.KELBO.EXAMPLE"}, "opened");'))
    panel.page("/", page('report("second", {href: location.href});'))
    app = run_app()
    assert panel.wait_report("opened") == {"ok": True, "value": None}
    assert panel.wait_report("second", timeout=30) == {"href": f"https://{PANEL_HOST}/"}

    deadline = time.monotonic() + 20
    while True:
        others = [w for w in client_windows() if w.role == "main" and w.pid not in (None, app.pid)]
        if others or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    assert len(others) == 1
    second = others[0].pid
    argv = Path(f"/proc/{second}/cmdline").read_bytes().split(b"\0")[:-1]
    assert argv[1:] == [f"https://{PANEL_HOST}/".encode()]
    # Started through a process that has ended: not a child of the first program, so it can
    # never be left as its zombie.
    parent = int(Path(f"/proc/{second}/stat").read_text().rsplit(")", 1)[1].split()[1])
    assert parent != app.pid
