"""The offline page: a failed load of the main window shows the shell's own page, which retries
the start address exactly as given; secondary windows keep the web engine's own error page."""

from __future__ import annotations

import os
import shutil
import subprocess
from pathlib import Path

from admission_fixtures import second_panel  # noqa: F401  (fixture)
from conftest import PANEL_HOST
from quillet_app import IMAGEMAGICK
from window_fixtures import OK, Driver, driver_address, press_keys, serve_driver, wait_until

# The offline page's background, and the share of the window it covers.
OFFLINE_BACKGROUND = "0b1220"
CLOSED_PORT = 8443

# Quote, backslash, "<" and "&": the retry must reach exactly this address.
ODD_START = f'https://{PANEL_HOST}:{CLOSED_PORT}/app/quillet?a=1&b="\\<x'
ODD_START_PATH = '/app/quillet?a=1&b=%22\\%3Cx'


def dominant_colour(png: Path) -> str:
    """The most frequent colour of the picture, as six hex digits."""
    histogram = subprocess.run(
        [str(IMAGEMAGICK / "convert"), str(png), "-format", "%c", "histogram:info:-"],
        capture_output=True, text=True, timeout=20, check=True).stdout
    best = max(histogram.splitlines(), key=lambda line: int(line.split(":")[0]))
    return best.split("#")[1][:6].lower()


def keep(shot: Path, name: str) -> Path:
    """Keeps a screenshot with the test output."""
    target_dir = Path(os.environ.get("QUILLET_SCREENSHOT_DIR", shot.parent))
    target_dir.mkdir(parents=True, exist_ok=True)
    if target_dir != shot.parent:
        shutil.copy(shot, target_dir / name)
    return shot


def wait_offline(app, window, path: Path, timeout: float = 20.0) -> Path:
    def shown():
        app.screenshot(window, path)
        return dominant_colour(path) == OFFLINE_BACKGROUND
    wait_until(shown, timeout, "the offline page")
    return path


def test_refused_panel_shows_the_page_and_retries_the_exact_start_address(
        panel, run_app, second_panel, tmp_path):
    app = run_app(ODD_START)
    window = app.wait_window("main", maximized=True)
    keep(wait_offline(app, window, tmp_path / "refused.png"), "offline-refused-12.png")

    # Once the panel answers, the next retry (every 10 s) loads the start address as given.
    late = second_panel(CLOSED_PORT)
    late.page("/app/quillet", "<!doctype html><title>up</title>%(report)s"
                              "<script>report('up', location.href)</script>")
    assert panel.wait_report("up", timeout=15) == (
        f"https://{PANEL_HOST}:{CLOSED_PORT}" + ODD_START_PATH)
    assert [r.path for r in late.requests_for("/app")] == [ODD_START_PATH]


def test_the_button_retries_at_once(panel, run_app, second_panel, tmp_path):
    start = f"https://{PANEL_HOST}:{CLOSED_PORT}/app/quillet"
    app = run_app(start)
    window = app.wait_window("main", maximized=True)
    wait_offline(app, window, tmp_path / "before.png")
    late = second_panel(CLOSED_PORT)
    late.page("/app/quillet", "<!doctype html>%(report)s<script>report('up', 1)</script>")
    shown_at = len(late.requests)
    press_keys("Tab", "Return")  # the button is the page's one control
    panel.wait_report("up", timeout=5)
    assert len(late.requests) > shown_at


def test_other_failures_show_the_page(panel, run_app, tmp_path):
    # A name that does not resolve, a certificate for other names, an HTTP error status.
    serve_driver(panel)
    panel.page("/gone", "no such page", status=503, content_type="text/plain")
    app = run_app(driver_address("main"))
    window = app.wait_window("main", maximized=True)
    main = Driver(panel, "main")
    for n, (target, shot) in enumerate([
            ("https://nowhere.invalid/", "offline-unresolved-13.png"),
            ("https://localhost/", "offline-wrong-name-1.png"),
            (f"https://{PANEL_HOST}/gone", "offline-http-503-0.png")]):
        main.ready()
        main(f"location.href = {target!r}; 'going'")
        keep(wait_offline(app, window, tmp_path / shot), shot)
        # The retry brings the driven start page back.
        panel.reset()
        serve_driver(panel)
        panel.page("/gone", "no such page", status=503, content_type="text/plain")
        main = Driver(panel, "main")


def test_a_secondary_window_keeps_the_engines_error_page(panel, run_app, tmp_path):
    serve_driver(panel)
    app = run_app(driver_address("main"))
    main = Driver(panel, "main")
    main.ready()
    assert main.invoke("kelbo_open_window", {
        "url": f"https://{PANEL_HOST}:{CLOSED_PORT}/x", "label": "kelbo-battle-1"}) == OK
    window = app.wait_window("kelbo-battle-1")
    shot = tmp_path / "secondary.png"

    def painted_not_offline():
        app.screenshot(window, shot)
        colour = dominant_colour(shot)
        return colour not in (OFFLINE_BACKGROUND, "000000") and colour
    wait_until(painted_not_offline, 15, "the engine's error page")
    keep(shot, "secondary-engine-error.png")
