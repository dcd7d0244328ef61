"""The desktop bridge in the real engine: which windows and frames get their speech messages
answered, what happens to messages sent while the first probe is under way, and the launcher
scope guard that sends a window back to its own panel without looping for ever."""

from __future__ import annotations

import json
import os
import re
from pathlib import Path
from urllib.parse import urlsplit

import pytest

from conftest import PANEL_ADDRESS, PANEL_HOST
from fake_panel import FakePanel
from speech_fixtures import bridge_page, speech  # noqa: F401  (fixtures)

FRAME = """<!doctype html><html><head><meta charset='utf-8'>%(report)s<script>
window.addEventListener("message", function (e) {
  if (e.data && e.data.type === "kelbo.tts.pong") report("frame-pong", location.host + location.search);
});
parent.postMessage({type: "kelbo.tts.ping"}, "*");
parent.postMessage({type: "kelbo.tts.speak", text: location.host + location.search}, "*");
report("frame-sent", location.host + location.search);
</script></head><body>frame</body></html>"""


@pytest.fixture
def localhost_panel(panel):
    """The fake panel's pages at https://localhost:8443, under a certificate for that name."""
    server = FakePanel(Path(os.environ["QUILLET_TEST_CERTS"]), port=8443,
                       identity="localhost").start()
    yield server
    server.stop()


def test_messages_from_the_page_and_trusted_frames_are_answered(panel, run_app, speech,
                                                                 localhost_panel):
    # "localhost" on any port. (An http frame in the https panel is mixed content, which the
    # engine blocks before any message.)
    localhost_panel.page("/frame", FRAME)
    for host in ("a.b.kelbo.example", "127.0.0.1", "evil.example"):
        panel.page("/frame", FRAME, host=host)
    frames = ["https://a.b.kelbo.example/frame", "https://localhost:8443/frame",
              "https://127.0.0.1/frame", "https://evil.example/frame",
              # A sandboxed frame's origin is "null", whatever its host.
              "https://a.b.kelbo.example/frame?sandboxed"]
    panel.page("/app/quillet", bridge_page(
        "var frames = " + json.dumps(frames) + ";"
        "window.addEventListener('message', function (e) {"
        "  if (!e.data || e.data.type !== 'kelbo.tts.pong' || pongs.length !== 1) return;"
        "  frames.forEach(function (src) {"
        "    var f = document.createElement('iframe');"
        "    if (/sandboxed/.test(src)) f.sandbox = 'allow-scripts';"
        "    f.src = src; document.body.appendChild(f);"
        "  });"
        "  setTimeout(function () { report('own-pongs', pongs); }, 3000);"
        "});"
        "tts({type: 'kelbo.tts.ping'});"))
    run_app(env=speech.env)
    # The page's own ping: one pong, to itself, aimed at its own origin.
    assert panel.wait_report("own-pongs") == [f"https://{PANEL_HOST}"]
    assert sorted(panel.reports_named("frame-sent")) == [
        "127.0.0.1", "a.b.kelbo.example", "a.b.kelbo.example?sandboxed", "evil.example",
        "localhost:8443"]
    frame_pongs = sorted(panel.reports_named("frame-pong"))
    trusted = ["127.0.0.1", "a.b.kelbo.example", "localhost:8443"]
    assert frame_pongs == trusted
    spoken = sorted(line[-1] for line in speech.command_lines() if line != ["-C"])
    assert spoken == trusted


def test_a_page_whose_own_origin_is_null_gets_its_pong_sent_to_any_origin(panel, run_app,
                                                                         speech):
    panel.page("/app/quillet", bridge_page(
        "tts({type: 'kelbo.tts.ping'});"
        "setTimeout(function () { report('pongs', {own: window.origin, pongs: pongs}); }, 2000);"),
        headers={"Content-Security-Policy": "sandbox allow-scripts"})
    run_app(env=speech.env)
    assert panel.wait_report("pongs") == {"own": "null", "pongs": ["null"]}


def test_messages_during_the_first_probe_are_dropped(panel, run_app, speech):
    panel.page("/app/quillet", bridge_page(
        # Before any probe: the stop does nothing. The first speak starts the probe; the
        # speak and ping that follow it at once find it still under way.
        "tts({type: 'kelbo.tts.stop'});"
        "tts({type: 'kelbo.tts.speak', text: 'first'});"
        "tts({type: 'kelbo.tts.speak', text: 'second'});"
        "tts({type: 'kelbo.tts.ping'});"
        "setTimeout(function () { tts({type: 'kelbo.tts.ping'}); }, 1500);"
        "window.addEventListener('message', function (e) {"
        "  if (!e.data || e.data.type !== 'kelbo.tts.pong') return;"
        "  tts({type: 'kelbo.tts.speak', text: 'second'});"
        "  setTimeout(function () { report('pongs', pongs.length); }, 1000);"
        "});"))
    run_app(env=speech.env)
    assert panel.wait_report("pongs") == 1
    assert speech.wait(4) == [["-C"], ["-r", "0", "-l", "fa", "--", "first"],
                              ["-C"], ["-r", "0", "-l", "fa", "--", "second"]]


def test_a_page_the_capability_refuses_gets_no_pong(panel, run_app, speech):
    # The maker's bare domain is admitted by no grant: the probe is refused, so the bridge
    # treats native speech as absent there.
    panel.page("/app/quillet", "<script>location.href = 'https://kelbo.example/t';</script>")
    panel.page("/t", bridge_page(
        "tts({type: 'kelbo.tts.ping'});"
        "tts({type: 'kelbo.tts.speak', text: 'refused'});"
        "setTimeout(function () {"
        "  call('tts_available', {}).then(function (r) {"
        "    report('refused', {desktop: window.__KELBO_DESKTOP__, pongs: pongs.length,"
        "                       available: r}); });"
        "}, 2000);"), host="kelbo.example")
    run_app(env=speech.env)
    assert panel.wait_report("refused") == {
        "desktop": True, "pongs": 0,
        "available": {"ok": False, "error": "Command tts_available not allowed by ACL"}}
    assert speech.records() == []


def test_scope_target_decides_without_side_effects(panel, run_app):
    root = f"https://{PANEL_HOST}"
    start = PANEL_ADDRESS
    other = f"{root}/app/other"
    cases = [
        # start, here, referrer, result
        (start, f"{root}/", "", start),
        (start, root, "", start),
        (start, f"{root}/index.html", "", start),
        (start, f"{root}/index.htm", "", start),
        (start, f"{root}/home", "", start),
        (start, f"{root}/Home", "", ""),
        (start, f"{root}/home/", "", ""),
        (start, f"{root}/?next=/x", "", ""),
        (start, f"{root}/?a=1&next", "", ""),
        (start, f"{root}/?ticket=", "", ""),
        (start, f"{root}/?klb=1", "", start),
        (start, f"{root}/app/quillet", "", ""),
        (start, f"{root}/app/quillet/deep?x", "", ""),
        (start, f"{root}/app/quilletx", f"{root}/", start),
        (start, f"{root}:8443/", "", ""),
        (start, "http://quillet.kelbo.example/", "", ""),
        (start, "https://www.kelbo.example/", "", ""),
        (start, other, f"{root}/index.html", start),
        (start, other, "https://www.kelbo.example/index.html", ""),
        (start, other, f"{root}/app/quillet", ""),
        (start, other, "", ""),
        (start, other, "not an address", ""),
        (f"{root}/app/browser", f"{root}/", "", ""),
        (f"{root}/app/browser/x", f"{root}/", "", ""),
        (f"{root}/app/", f"{root}/", "", ""),
        (f"{root}/app//x", f"{root}/", "", ""),
        ("HTTPS://QUILLET.kelbo.example:443/app/quillet", f"{root}/",
         "", f"{root}/app/quillet"),
        ("not an address", f"{root}/", "", ""),
        # Origins compared by scheme, host and port, also where the origin text is "null".
        ("app://localhost/app/quillet", "app://localhost/index.html", "",
         "app://localhost/app/quillet"),
        ("app://localhost/app/quillet", "app://localhost:1/", "", ""),
        ("app://localhost/app/quillet", "app://other/", "", ""),
        (start, "/", "", ""),
    ]
    panel.page("/app/quillet", bridge_page(
        "var cases = " + json.dumps(cases) + ";"
        "var before = location.href;"
        "report('targets', {"
        "  results: cases.map(function (c) { return window.__klScopeTarget(c[0], c[1], c[2]); }),"
        "  guard: window.__KL_SCOPE_GUARD__, stored: sessionStorage.getItem('kelbo.scope.bounce'),"
        "  moved: location.href !== before});"))
    run_app()
    got = panel.wait_report("targets")
    assert dict(zip([f"{c[0]} | {c[1]} | {c[2]}" for c in cases], got["results"])) == \
        {f"{c[0]} | {c[1]} | {c[2]}": c[3] for c in cases}
    assert got["guard"] is True
    assert got["stored"] is None
    assert got["moved"] is False


# The start page sends the window to the launcher root; a root page that is left alone says so
# after a moment (a page that the guard replaces never gets there).
START_TO_ROOT = """<!doctype html><script>
var klb = /[?&]klb=(\\d+)/.exec(location.search);
location.href = "/" + (klb ? "?klb=" + klb[1] : "");
</script>"""

ROOT_STAYS = """<!doctype html><html><head>%(report)s<script>
setTimeout(function () {
  var stored = null;
  try { stored = sessionStorage.getItem("kelbo.scope.bounce"); } catch (e) { stored = "<unavailable>"; }
  var round = 1;
  try { round = Number(sessionStorage.getItem("test.round") || "0") + 1;
        sessionStorage.setItem("test.round", String(round)); } catch (e) {}
  report("stayed", {href: location.href, stored: stored, round: round});
  // Once: come back after 15 quiet seconds, when the window may be returned again.
  if (round === 1 && stored !== "<unavailable>") {
    setTimeout(function () { location.href = window.__KL_PANEL_URL; }, 15500);
  }
}, 800);
</script></head><body>launcher</body></html>"""


def start_loads(panel) -> list[str]:
    return [urlsplit(r.path).query for r in panel.requests_for("/app/quillet")]


def test_the_guard_returns_three_times_then_again_after_15_quiet_seconds(panel, run_app):
    panel.page("/app/quillet", START_TO_ROOT)
    panel.page("/", ROOT_STAYS)
    run_app()
    first = panel.wait_report("stayed", timeout=20)
    assert first["href"] == f"https://{PANEL_HOST}/"
    assert re.fullmatch(r'\{"n":3,"t":\d+\}', first["stored"])
    # The first load, then three returns.
    assert len(start_loads(panel)) == 4

    second = panel.wait_report("stayed", timeout=30, after=len(panel.reports))
    assert second["round"] == 2
    assert len(start_loads(panel)) == 8


def test_without_session_storage_the_count_travels_in_the_address(panel, run_app):
    # A sandboxed document has an opaque origin, and with it no session storage.
    panel.page("/app/quillet", START_TO_ROOT)
    panel.page("/", ROOT_STAYS, headers={"Content-Security-Policy": "sandbox allow-scripts"})
    run_app()
    stayed = panel.wait_report("stayed", timeout=20)
    assert stayed["href"] == f"https://{PANEL_HOST}/?klb=2"
    assert stayed["stored"] == "<unavailable>"
    base = urlsplit(PANEL_ADDRESS).query
    assert start_loads(panel) == [base, f"{base}&klb=1", f"{base}&klb=2"]
