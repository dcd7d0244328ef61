"""The start-up sign-in as a user sees it: with a shared record in the vault the window opens
the web service's hand-off address and the panel gets the session; in every other case the
window opens the start address, and the vault is left as the outcome asks."""

from __future__ import annotations

import json
import time
from urllib.parse import parse_qs, urlsplit

import pytest

from conftest import PANEL_ADDRESS, PANEL_HOST
from signin_fixtures import (NEW_REFRESH, NO_BUS, TICKET, answer, record_text,  # noqa: F401
                             renewing_routes, signin_dir, vault, vault_read, vault_store,
                             web_service)

DEEP_START = f"https://{PANEL_HOST}/app/quillet?standalone=1&sv=1.0.0.4&room=7#top"
OLD = record_text()

# What the vault holds afterwards.
UNCHANGED, DELETED, RENEWED = "unchanged", "deleted", "renewed"


def fallback(reason: str) -> str:
    return f"[kelbo-signin] start: own sign-in ({reason})\n"


# id, stored record, web-service routes (None: no service at all), extra environment,
# expected log line, vault afterwards, the web-service paths asked.
CASES = [
    ("off", OLD, renewing_routes(), {"KELBO_SHARED_SIGNIN": " 0\t"},
     "[kelbo-signin] start: off\n", UNCHANGED, []),
    ("no-record", None, renewing_routes(), {}, fallback("no-record"), DELETED, []),
    ("rejected-entry", record_text(v=2), renewing_routes(), {}, fallback("no-record"),
     UNCHANGED, []),
    ("no-vault", OLD, renewing_routes(), {"DBUS_SESSION_BUS_ADDRESS": NO_BUS},
     fallback("no-vault"), UNCHANGED, []),
    # Not Unicode text: the switch stays on.
    ("switch-not-unicode", OLD, {}, {"KELBO_SHARED_SIGNIN": "\udcff0"}, fallback("offline"),
     UNCHANGED, ["/api/auth/refresh"]),
    ("refresh-unavailable", OLD, renewing_routes(**{"/api/auth/refresh": answer(500, {})}), {},
     fallback("offline"), UNCHANGED, ["/api/auth/refresh"]),
    ("refresh-no-refresh-token", OLD,
     renewing_routes(**{"/api/auth/refresh": answer(200, {"token": "at-1"})}), {},
     fallback("offline"), UNCHANGED, ["/api/auth/refresh"]),
    ("refresh-refused", OLD, renewing_routes(**{"/api/auth/refresh": answer(401, {})}), {},
     fallback("refused"), DELETED, ["/api/auth/refresh"]),
    ("renewed-token-invalid", OLD, renewing_routes(**{
        "/api/auth/refresh": answer(200, {"token": "at-1", "refreshToken": "short12345"})}), {},
     fallback("no-vault"), UNCHANGED, ["/api/auth/refresh"]),
    ("ticket-refused", OLD, renewing_routes(**{"/api/sso/ticket": answer(403, {})}), {},
     fallback("refused"), DELETED, ["/api/auth/refresh", "/api/sso/ticket"]),
    ("ticket-too-short", OLD, renewing_routes(**{"/api/sso/ticket": answer(200, {"ticket": "x" * 15})}),
     {}, fallback("offline"), RENEWED, ["/api/auth/refresh", "/api/sso/ticket"]),
]


@pytest.mark.parametrize("stored, routes, env, line, after, asked",
                         [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_fallbacks_open_the_start_address(vault, signin_dir, web_service, panel, run_app,
                                          stored, routes, env, line, after, asked):
    if stored:
        vault_store(stored)
    web_service.set(routes)
    app = run_app(DEEP_START, env=signin_dir.env | env)
    boot = panel.wait_report("boot")
    assert boot["href"] == DEEP_START and boot["panel_url"] == DEEP_START
    assert app.stderr().count("[kelbo-signin] ") == 1
    assert line in app.stderr()
    assert web_service.paths() == asked
    held = vault_read()
    if after == UNCHANGED:
        assert held == stored
    elif after == DELETED:
        assert held is None
    else:
        renewed = json.loads(held)
        assert (renewed["user_id"], renewed["refresh_token"], renewed["v"]) == (
            "user-1", NEW_REFRESH, 1)
        assert renewed["updated_at"] > 1700000000000
    if line.endswith("start: off\n"):
        assert not signin_dir.path.exists()
    assert not signin_dir.lock.exists()


def test_success_hands_the_session_over_and_the_page_keeps_the_start_address(
        vault, signin_dir, web_service, panel, run_app):
    vault_store(OLD)
    web_service.set(renewing_routes(handoff_to=DEEP_START))
    app = run_app(DEEP_START, env=signin_dir.env)
    boot = panel.wait_report("boot")
    assert "[kelbo-signin] start: shared session \u2192 ticket hand-off\n" in app.stderr()

    refresh, ticket, handoff = web_service.requests()
    assert (refresh["path"], json.loads(refresh["body"])) == (
        "/api/auth/refresh", {"refreshToken": "rt-old-0123456789abcdef"})
    assert ticket["headers"]["authorization"] == "Bearer at-0123456789"
    # The window's first load is the hand-off address; `next` is the start address's path and
    # query (the fragment too, as the path normalization keeps it).
    address = urlsplit(handoff["path"])
    assert (handoff["method"], address.path) == ("GET", "/api/sso/session")
    assert parse_qs(address.query) == {
        "ticket": [TICKET], "next": ["/app/quillet?standalone=1&sv=1.0.0.4&room=7#top"]}
    # The page the service hands over to is told the start address, not the hand-off address.
    assert boot["panel_url"] == DEEP_START
    assert json.loads(vault_read())["refresh_token"] == "rt-new-fedcba9876543210"
    assert not signin_dir.lock.exists()


def test_a_busy_lock_falls_back_after_about_3_s_and_the_marker_is_the_baseline(
        vault, signin_dir, web_service, panel, run_app):
    vault_store(OLD)
    web_service.set(renewing_routes())
    signin_dir.write_marker(int(time.time() * 1000) - 5000)
    signin_dir.hold_lock()
    started = time.monotonic()
    app = run_app(env=signin_dir.env)
    app.wait_stderr(r"start: own sign-in \(busy\)", timeout=10)
    assert 2.9 <= time.monotonic() - started < 8
    assert panel.wait_report("boot")["href"] == PANEL_ADDRESS
    assert vault_read() == OLD and web_service.paths() == []
    # The marker written before start is no sign-out elsewhere.
    time.sleep(2)
    assert "signed out elsewhere" not in app.stderr()


def test_a_web_service_that_never_answers_delays_the_window_within_the_bound(
        vault, signin_dir, web_service, panel, run_app):
    vault_store(OLD)
    web_service.set(renewing_routes(**{"/api/auth/refresh": {
        "status": 200, "headers_delay": 30, "body": "{}"}}))
    started = time.monotonic()
    app = run_app(env=signin_dir.env)
    app.wait_stderr(r"start: own sign-in \(offline\)", timeout=20)
    # The client's 8 s until the reply's headers, not the service's 30 s.
    assert 7.5 <= time.monotonic() - started < 12
    assert panel.wait_report("boot")["href"] == PANEL_ADDRESS
    assert vault_read() == OLD
