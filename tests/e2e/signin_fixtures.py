"""Fixtures of the shared sign-in tests: the fake web service on the panel host (it shares the
host with the panel), the sandbox's real Secret Service through `secret-tool`, the sign-in
directory with its lock and marker files, the command-line switches, and pages that call the
sign-in commands."""

from __future__ import annotations

import json
import os
import subprocess
import time
from pathlib import Path

import pytest

from conftest import PANEL_ADDRESS, SETTLE
from quillet_app import program_path

VAULT_SERVICE = "example.kelbo.desktop.signin"
VAULT_ATTRIBUTES = ["service", VAULT_SERVICE, "account", "shared"]
# A bus address with nobody behind it: the Secret Service is missing.
NO_BUS = "unix:path=/nonexistent/quillet-test-bus"


# -- the vault ---------------------------------------------------------------------------------
def vault_store(text: str) -> None:
    subprocess.run(["secret-tool", "store", "--label=Kelbo shared sign-in", *VAULT_ATTRIBUTES],
                   input=text.encode(), check=True, timeout=10, capture_output=True)


def vault_read() -> str | None:
    done = subprocess.run(["secret-tool", "lookup", *VAULT_ATTRIBUTES], capture_output=True,
                          timeout=10)
    return done.stdout.decode() if done.returncode == 0 and done.stdout else None


def vault_clear() -> None:
    subprocess.run(["secret-tool", "clear", *VAULT_ATTRIBUTES], timeout=10, capture_output=True)


def record_text(user_id: str = "user-1", refresh_token: str = "rt-old-0123456789abcdef",
                v: int = 1) -> str:
    return json.dumps({"v": v, "user_id": user_id, "refresh_token": refresh_token,
                       "updated_at": 1700000000000}, separators=(",", ":"))


@pytest.fixture
def vault():
    """The sandbox's Secret Service, empty of the shared record before and after the test."""
    vault_clear()
    yield
    vault_clear()


# -- the sign-in directory ---------------------------------------------------------------------
class SigninDir:
    def __init__(self, path: Path):
        self.path = path
        self.env = {"KELBO_SIGNIN_DIR": str(path)}

    @property
    def lock(self) -> Path:
        return self.path / "device.lock"

    @property
    def marker(self) -> Path:
        return self.path / "signed-out-at"

    def hold_lock(self) -> None:
        """Another live holder: a fresh lock file, which stays taken until well after 3 s."""
        self.path.mkdir(parents=True, exist_ok=True)
        self.lock.write_text("1\n")

    def write_marker(self, value: int) -> None:
        self.path.mkdir(parents=True, exist_ok=True)
        self.marker.write_text(f"{value}\n")

    def read_marker(self) -> int | None:
        try:
            return int(self.marker.read_text().strip())
        except (OSError, ValueError):
            return None


@pytest.fixture
def signin_dir(tmp_path) -> SigninDir:
    return SigninDir(tmp_path / "signin")


# -- the web service ---------------------------------------------------------------------------
class WebService:
    def __init__(self, panel, folder: Path):
        folder.mkdir(parents=True, exist_ok=True)
        self.log = folder / "requests.jsonl"
        self.control = folder / "control.json"
        self.log.touch()
        self.set({})
        panel.attach_web_service(self.log, self.control)

    def set(self, routes: dict) -> None:
        temp = self.control.with_suffix(".tmp")
        temp.write_text(json.dumps({"routes": routes}))
        os.replace(temp, self.control)

    def requests(self) -> list[dict]:
        return [json.loads(line) for line in self.log.read_text().splitlines() if line]

    def paths(self) -> list[str]:
        return [r["path"].split("?")[0] for r in self.requests()]


@pytest.fixture
def web_service(panel, tmp_path) -> WebService:
    return WebService(panel, tmp_path / "web-service")


def answer(status: int, body) -> dict:
    return {"status": status, "body": body if isinstance(body, str) else json.dumps(body)}


NEW_REFRESH = "rt-new-fedcba9876543210"
TICKET = "tk-0123456789abcdef"


def renewing_routes(handoff_to: str = PANEL_ADDRESS, **overrides) -> dict:
    """A web service that renews, issues a ticket and hands the session over to `handoff_to`."""
    routes = {
        "/api/auth/refresh": answer(200, {"token": "at-0123456789", "refreshToken": NEW_REFRESH}),
        "/api/sso/ticket": answer(200, {"ticket": TICKET}),
        "/api/sso/session": {"status": 302, "body": "", "location": handoff_to},
        "/api/sso/client-session": answer(200, {"user": {"id": "user-2"}, "token": "at-x",
                                                "refreshToken": "rt-minted-0123456789"}),
        "/api/auth/logout": answer(200, {}),
    }
    routes.update(overrides)
    return routes


def page_routes() -> dict:
    """The calls the page's commands make, but no renewal: the start-up sign-in falls back to
    the start address even with a record in the vault."""
    return {path: route for path, route in renewing_routes().items()
            if path != "/api/auth/refresh"}


# -- the switches ------------------------------------------------------------------------------
def run_switch(*args: str, env: dict[str, str], **popen) -> subprocess.CompletedProcess:
    """The program with a switch, without a display."""
    full = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    full.update(env)
    return subprocess.run([str(program_path()), *args], env=full, stdin=subprocess.DEVNULL,
                          timeout=30, **({"capture_output": True, "text": True} | popen))


# -- pages ---------------------------------------------------------------------------------------
# `calls` runs its invocations one after another and reports the list of settled results.
CALLS = """
<script>
function calls(name, list) {
  var shell = window.__KELBO_SHELL__, results = [];
  if (!shell) return report(name, "<no page API>");
  return list.reduce(function (done, step) {
    return done.then(function () {
      return settle(shell.core.invoke(step[0], step[1])).then(function (r) { results.push(r); });
    });
  }, Promise.resolve()).then(function () { return report(name, results); });
}
</script>
"""


def page(script: str) -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + CALLS +
            "<script>" + script + "</script></head><body style='background:#234;color:#fff'>"
            "<h1>sign-in test page</h1></body></html>")


# A page that reports every load with the cookie it was sent, then sets one.
COOKIE_PAGE = page("""
report("load", {href: location.href, cookie: document.cookie, panel_url: window.__KL_PANEL_URL});
document.cookie = "sid=panel-session; max-age=3600; path=/; Secure";
""")


def ok(value) -> dict:
    return {"ok": True, "value": value}


def err(text: str) -> dict:
    return {"ok": False, "error": text}


def wait_for(predicate, timeout: float, step: float = 0.02):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


@pytest.fixture
def once_page(panel, monkeypatch):
    """Serves `first` at `path` for the first request only and `later` after that, so that a
    page that signs out (and is reloaded by the watch) runs its calls once."""

    def serve(path: str, first: str, later: str) -> None:
        panel.page(path, later)
        body = first.replace("%(report)s", panel.report_script()).encode()
        find, served = panel._find, []

        def find_once(host, requested):
            if requested == path and not served:
                served.append(True)
                return 200, "text/html; charset=utf-8", body, {}
            return find(host, requested)

        monkeypatch.setattr(panel, "_find", find_once)

    return serve
