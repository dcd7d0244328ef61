"""The five sign-in commands from real pages in the real main window, with the real vault and
the fake web service: who may call what, in which order the checks run, and what the shell and
the vault look like afterwards."""

from __future__ import annotations

import json
import time

import pytest

from conftest import PANEL_ADDRESS, PANEL_HOST
from signin_fixtures import (COOKIE_PAGE, err, ok, once_page, page, record_text,  # noqa: F401
                             page_routes, renewing_routes, signin_dir, vault, vault_read, vault_store,
                             web_service)

DEEP_START = f"https://{PANEL_HOST}/app/deeper?room=7"
INERT = page("report('again', location.href);")


def missing(command: str, key: str) -> dict:
    return err(f"invalid args `{key}` for command `{command}`: "
               f"command {command} missing required key {key}")


def test_the_own_page_mints_shares_queries_and_forgets(vault, signin_dir, web_service, panel,
                                                       run_app, once_page):
    web_service.set(renewing_routes())
    steps = [
        ["kelbo_signin_state", {}],
        ["kelbo_signin_mint", {}],
        ["kelbo_signin_mint", {"access": "   "}],
        ["kelbo_signin_share", {"ticket": "\t"}],
        ["kelbo_signin_mint", {"access": 7}],
        ["kelbo_signin_mint", {"access": "at-page-0123"}],
        ["kelbo_signin_state", {}],
        ["kelbo_signin_share", {"ticket": "tk-page-0123456789"}],
        ["kelbo_signin_forget", {}],
        ["kelbo_signin_forget", {}],
        ["kelbo_signin_state", {}],
    ]
    once_page("/app/quillet", page(f"calls('results', {json.dumps(steps)});"), INERT)
    app = run_app(env=signin_dir.env)
    results = panel.wait_report("results", timeout=30)
    assert results[:4] == [ok({"signed_in": False}), missing("kelbo_signin_mint", "access"),
                           err("bad-token"), err("bad-ticket")]
    assert not results[4]["ok"] and "access" in results[4]["error"]
    assert results[5:] == [ok(True), ok({"signed_in": True}), ok(True), ok(True), ok(False),
                           ok({"signed_in": False})]

    assert web_service.paths() == ["/api/sso/ticket", "/api/sso/client-session",
                                   "/api/sso/client-session", "/api/auth/logout"]
    ticket, minted, shared, logout = web_service.requests()
    assert ticket["headers"]["authorization"] == "Bearer at-page-0123"
    assert json.loads(shared["body"]) == {"ticket": "tk-page-0123456789"}
    assert json.loads(logout["body"]) == {"everywhere": True,
                                          "refreshToken": "rt-minted-0123456789"}
    assert vault_read() is None and signin_dir.read_marker()
    for line in ["mint: bad-token", "adopt: bad-ticket", "mint: shared record written",
                 "adopt: shared record written", "forget: record removed", "forget: no record"]:
        assert f"[kelbo-signin] {line}\n" in app.stderr()
    # This shell's own watch takes the page's sign-out for one made elsewhere and reloads.
    app.wait_stderr(r"signed out elsewhere: clearing this app's cookies", timeout=5)
    assert panel.wait_report("again", timeout=5) == PANEL_ADDRESS


def test_a_foreign_page_fails_the_own_page_check_after_the_argument_check(
        vault, signin_dir, web_service, panel, run_app, once_page):
    vault_store(record_text())
    web_service.set(page_routes())
    steps = [
        ["kelbo_signin_mint", {}],
        ["kelbo_signin_mint", {"access": "at-page-0123"}],
        ["kelbo_signin_share", {}],
        ["kelbo_signin_share", {"ticket": "tk-page-0123456789"}],
        ["kelbo_signin_state", {}],
        ["kelbo_signin_forget_here", {}],
        # The one command any admitted page may call.
        ["kelbo_signin_forget", {}],
    ]
    panel.page("/app/quillet", page("location.href = 'https://a.b.kelbo.example/t';"))
    once_page("/t", page(f"calls('results', {json.dumps(steps)});"), INERT)
    run_app(env=signin_dir.env)
    assert panel.wait_report("results", timeout=30) == [
        missing("kelbo_signin_mint", "access"), err("no"),
        missing("kelbo_signin_share", "ticket"), err("no"), err("no"), err("no"), ok(True)]
    assert web_service.paths() == ["/api/auth/refresh", "/api/auth/logout"]
    assert vault_read() is None


@pytest.mark.parametrize("switch, reply", [("1", True), ("0", False)])
def test_forget_here_clears_the_cookies_and_returns_to_the_panel_address(
        vault, signin_dir, web_service, panel, run_app, switch, reply):
    vault_store(record_text())
    web_service.set(page_routes())
    panel.page("/app/deeper", page(
        "document.cookie = 'sid=deep-session; max-age=3600; path=/; Secure';"
        "calls('results', [['kelbo_signin_forget_here', {}]]);"))
    panel.page("/app/quillet", COOKIE_PAGE)
    app = run_app(DEEP_START, env=signin_dir.env | {"KELBO_SHARED_SIGNIN": switch})
    assert panel.wait_report("results", timeout=30) == [ok(reply)]
    # The panel address itself, not the deeper start address, and without the old cookie.
    landed = panel.wait_report("load", timeout=5)
    assert (landed["href"], landed["cookie"]) == (PANEL_ADDRESS, "")
    [request] = [r for r in panel.requests if r.path.startswith("/app/quillet")]
    assert "sid=" not in request.headers.get("Cookie", "")
    assert "[kelbo-signin] forget: this app clears its cookies now\n" in app.stderr()
    if reply:
        assert vault_read() is None and signin_dir.read_marker()
        assert web_service.paths() == ["/api/auth/refresh", "/api/auth/logout"]
    else:
        # Switched off: no job, no lock, no vault, no marker; the clean-up all the same.
        assert vault_read() == record_text() and not signin_dir.path.exists()
        assert web_service.paths() == []


def test_the_switch_off_answers_false_without_touching_anything(
        vault, signin_dir, web_service, panel, run_app):
    vault_store(record_text())
    steps = [["kelbo_signin_state", {}], ["kelbo_signin_mint", {"access": "at-page-0123"}],
             ["kelbo_signin_share", {"ticket": "tk-page-0123456789"}], ["kelbo_signin_forget", {}]]
    panel.page("/app/quillet", page(f"calls('results', {json.dumps(steps)});"))
    run_app(env=signin_dir.env | {"KELBO_SHARED_SIGNIN": "0"})
    assert panel.wait_report("results", timeout=30) == [ok({"signed_in": False}), ok(False),
                                                        ok(False), ok(False)]
    assert vault_read() == record_text()
    assert not signin_dir.path.exists() and web_service.paths() == []


def test_a_lock_held_elsewhere_makes_forget_here_busy_and_clears_nothing(
        vault, signin_dir, web_service, panel, run_app):
    vault_store(record_text())
    signin_dir.hold_lock()  # fresh for 20 s: the start-up sign-in and the command both wait 3 s
    panel.page("/app/deeper", page(
        "document.cookie = 'sid=deep-session; max-age=3600; path=/; Secure';"
        "var started = Date.now();"
        "calls('results', [['kelbo_signin_forget_here', {}]]).then(function () {"
        "  report('after', {cookie: document.cookie, seconds: (Date.now() - started) / 1000});"
        "});"))
    app = run_app(DEEP_START, env=signin_dir.env)
    assert panel.wait_report("results", timeout=30) == [err("busy")]
    after = panel.wait_report("after", timeout=10)
    assert after["cookie"] == "sid=deep-session" and 2.9 <= after["seconds"] < 6
    time.sleep(0.5)
    assert "clears its cookies" not in app.stderr()
    assert not [r for r in panel.requests if r.path.startswith("/app/quillet")]
    assert vault_read() == record_text()


def test_ten_megabyte_tokens_end_in_a_failure_code_and_lose_nothing(
        vault, signin_dir, web_service, panel, run_app):
    vault_store(record_text())
    web_service.set(page_routes() | {
        "/api/sso/client-session": {"status": 401, "body": "{}"}})
    panel.page("/app/quillet", page(
        "var big = 'A'.repeat(10 * 1024 * 1024);"
        "calls('results', [['kelbo_signin_mint', {access: big}],"
        "                  ['kelbo_signin_share', {ticket: big}],"
        "                  ['kelbo_signin_state', {}]]);"))
    run_app(env=signin_dir.env)
    mint, share, state = panel.wait_report("results", timeout=60)
    # Too long for a header line of the service: no reply it could use.
    assert mint == err("unavailable")
    assert share == err("refused")
    assert state == ok({"signed_in": True})
    assert vault_read() == record_text()
