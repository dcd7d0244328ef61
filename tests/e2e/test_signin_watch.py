"""The sign-out watch as a user of two shells sees it: a sign-out made elsewhere clears this
shell's cookies and brings back the panel's sign-in wall at the start address, within the
watch's interval or at once when the window gains the focus; old or repeated marker values do
nothing, and a shell started with the shared sign-in off does not watch."""

from __future__ import annotations

import re
import subprocess
import time

from conftest import PANEL_HOST
from signin_fixtures import (COOKIE_PAGE, run_switch, signin_dir, vault,  # noqa: F401
                             wait_for, web_service)

DEEP_START = f"https://{PANEL_HOST}/app/deeper?room=7"
REACTED = "[kelbo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n"


def now_ms() -> int:
    return int(time.time() * 1000)


def start_watched(run_app, panel, signin_dir, **env):
    panel.page("/app/deeper", COOKIE_PAGE)
    app = run_app(DEEP_START, env=signin_dir.env | env)
    first = panel.wait_report("load")
    assert first["cookie"] == ""
    # The page sets its cookie right after its report.
    time.sleep(0.3)
    return app


def loads(panel) -> list:
    return panel.reports_named("load")


def test_a_signout_elsewhere_clears_the_cookies_and_reloads_the_start_address(
        vault, signin_dir, web_service, panel, run_app):
    app = start_watched(run_app, panel, signin_dir)
    done = run_switch("--kelbo-signout", env=signin_dir.env)
    signed_out = time.monotonic()
    assert done.returncode == 0
    reloaded = wait_for(lambda: len(loads(panel)) >= 2, timeout=5)
    assert reloaded and time.monotonic() - signed_out < 2.0
    second = loads(panel)[1]
    assert (second["href"], second["cookie"], second["panel_url"]) == (DEEP_START, "", DEEP_START)
    requests = [r for r in panel.requests if r.path.startswith("/app/deeper")]
    assert len(requests) == 2 and "sid=" not in requests[1].headers.get("Cookie", "")
    assert app.stderr().count(REACTED) == 1


def test_old_repeated_and_missing_markers_are_no_news(vault, signin_dir, web_service, panel,
                                                      run_app):
    baseline = now_ms() - 10_000
    signin_dir.write_marker(baseline)  # before start: the start-up sign-in's baseline
    app = start_watched(run_app, panel, signin_dir)
    for change in (lambda: None, lambda: signin_dir.write_marker(baseline),
                   lambda: signin_dir.write_marker(baseline - 5),
                   lambda: signin_dir.marker.unlink()):
        change()
        time.sleep(1.7)
        assert REACTED not in app.stderr() and len(loads(panel)) == 1
    # The watch is alive all the same: a newer value is news.
    signin_dir.write_marker(baseline + 1)
    assert wait_for(lambda: len(loads(panel)) >= 2, timeout=3)
    assert app.stderr().count(REACTED) == 1


def xdotool(*args: str) -> str:
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10,
                          check=True).stdout


def test_gaining_the_focus_checks_at_once(vault, signin_dir, web_service, panel, run_app):
    app = start_watched(run_app, panel, signin_dir)
    main = int(app.wait_window("main").id, 16)
    # A first sign-out, taken by the thread: it tells when the thread checks (every 1.5 s).
    signin_dir.write_marker(now_ms())
    assert wait_for(lambda: REACTED in app.stderr(), timeout=3)
    tick = time.monotonic()
    other = subprocess.Popen(["xmessage", "-name", "other", "takes the focus"])
    try:
        wait_for(lambda: xdotool("getactivewindow").strip() != str(main), timeout=2)
        signin_dir.write_marker(now_ms() + 1)
        time.sleep(0.2)
        xdotool("windowactivate", "--sync", str(main))
        assert wait_for(lambda: app.stderr().count(REACTED) == 2, timeout=3)
        # Well before the thread's next check, so the focus check did it.
        assert time.monotonic() - tick < 1.3
    finally:
        other.kill()
        other.wait(timeout=5)


def test_the_switch_off_at_start_means_no_watch(vault, signin_dir, web_service, panel, run_app):
    app = start_watched(run_app, panel, signin_dir, KELBO_SHARED_SIGNIN="0")
    assert run_switch("--kelbo-signout", env=signin_dir.env).returncode == 0
    time.sleep(2.5)
    assert REACTED not in app.stderr() and len(loads(panel)) == 1


def test_closing_the_window_ends_the_process_cleanly_with_the_watch_running(
        vault, signin_dir, web_service, panel, run_app):
    app = start_watched(run_app, panel, signin_dir)
    main = app.wait_window("main").id
    xdotool("windowactivate", "--sync", str(int(main, 16)))
    xdotool("key", "alt+F4")
    assert app.wait_exit(timeout=5) == 0
    assert not re.search(r"(?i)segmentation|abort|terminate", app.stderr())
