"""The page manages its windows: kelbo_window_ctl on the calling window and kelbo_open_window
for secondary windows, each effect read back from the X server under a real window manager."""

from __future__ import annotations

import json
import re

from conftest import PANEL_ADDRESS, PANEL_HOST
from window_fixtures import (OK, Driver, active_window, driver_address, frame_extents, geometry,
                             iconify, refused, serve_driver, wait_until, wm_state, work_area)

UNKNOWN_OP = {"ok": False, "error": "kelbo_window_ctl: unknown op"}
FULLSCREEN = "_NET_WM_STATE_FULLSCREEN"
MAXIMIZED = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}


def start_driven(panel, run_app):
    serve_driver(panel)
    app = run_app(driver_address("main"))
    main = Driver(panel, "main")
    main.ready()
    return app, main


def open_window(driver: Driver, url: str, **args):
    return driver.invoke("kelbo_open_window", {"url": url, **args})


def size_of(wid: str) -> tuple[int, int]:
    g = geometry(wid)
    return g["width"], g["height"]


def test_size_clamps_to_the_limits_of_each_window(panel, run_app):
    app, main = start_driven(panel, run_app)
    main_window = app.wait_window("main", maximized=True)

    # The main window's own minimum (480 x 360) wins over the command's lower bound.
    assert main.ctl("size", width=100, height=10000) == OK
    assert wait_until(lambda: size_of(main_window.id) == (480, 4320) or None,
                      what="main at 480 x 4320")
    assert not MAXIMIZED & wm_state(main_window.id)

    # A new window starts at 480 x 360 at least (the window manager fits a new window's height
    # to the screen, so the upper bound shows only on a window that is open).
    assert open_window(main, driver_address("b1"), label="kelbo-battle-1", width=100,
                       height=200) == OK
    battle = app.wait_window("kelbo-battle-1")
    assert wait_until(lambda: size_of(battle.id) == (480, 360) or None, what="new at 480 x 360")
    b1 = Driver(panel, "b1")
    b1.ready()
    assert b1.ctl("size", width=100.4, height=1e308) == OK
    assert wait_until(lambda: size_of(battle.id) == (320, 4320) or None, what="320 x 4320")
    assert b1.ctl("size", width=-5, height=240.5) == OK  # rounded half away from zero
    assert wait_until(lambda: size_of(battle.id) == (320, 241) or None, what="320 x 241")

    # Without a size: 1280 x 800, centred on the work area.
    assert b1.ctl("size") == OK
    assert wait_until(lambda: size_of(battle.id) == (1280, 800) or None, what="1280 x 800")
    x, y, width, height = work_area()

    def centred():
        g = geometry(battle.id)
        left, right, top, bottom = frame_extents(battle.id) or (0, 0, 0, 0)
        centre_x = g["x"] - left + (g["width"] + left + right) / 2
        centre_y = g["y"] - top + (g["height"] + top + bottom) / 2
        return abs(centre_x - (x + width / 2)) <= 2 and abs(centre_y - (y + height / 2)) <= 2
    wait_until(centred, what="centred on the work area")


def test_size_leaves_full_screen_and_maximized_before_it_resizes(panel, run_app):
    app, main = start_driven(panel, run_app)
    window = app.wait_window("main", maximized=True)
    assert main.ctl("fullscreen") == OK
    # Openbox hides the maximized state while the window is full screen, and brings it back after.
    wait_until(lambda: FULLSCREEN in wm_state(window.id), what="full screen")

    assert main.ctl("size", width=1000, height=700) == OK
    assert wait_until(lambda: size_of(window.id) == (1000, 700) or None, what="1000 x 700")
    assert not (MAXIMIZED | {FULLSCREEN}) & wm_state(window.id)

    # No other operation leaves either state on its own.
    assert main.ctl("maximize") == OK
    wait_until(lambda: MAXIMIZED <= wm_state(window.id), what="maximized")
    assert main.ctl("fullscreen") == OK
    wait_until(lambda: FULLSCREEN in wm_state(window.id), what="full screen again")
    assert main.ctl("framed") == OK
    assert FULLSCREEN in wm_state(window.id)


def test_front_frames_and_exact_op_names(panel, run_app):
    app, main = start_driven(panel, run_app)
    main_window = app.wait_window("main", maximized=True)
    assert open_window(main, driver_address("b1"), label="kelbo-battle-1") == OK
    battle = app.wait_window("kelbo-battle-1")
    b1 = Driver(panel, "b1")
    b1.ready()
    wait_until(lambda: active_window() == int(battle.id, 16), what="the new window focused")

    # "front" on a minimized window shows it and gives it the focus.
    iconify(battle.id)
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" in wm_state(battle.id), what="minimized")
    assert b1.ctl("front") == OK
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in wm_state(battle.id), what="shown")
    wait_until(lambda: active_window() == int(battle.id, 16), what="focused")

    # An open label, "main" too, is shown and focused; nothing of the call is applied to it.
    iconify(main_window.id)
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" in wm_state(main_window.id), what="main minimized")
    assert open_window(b1, f"https://{PANEL_HOST}/elsewhere", label="main", title="x") == OK
    wait_until(lambda: active_window() == int(main_window.id, 16), what="main focused")
    assert app.wait_window("main").title == "Quillet"
    assert not panel.requests_for("/elsewhere")

    # Frames; width and height are not read by them.
    before = size_of(battle.id)
    assert b1.ctl("frameless", width=700, height=500) == OK
    wait_until(lambda: frame_extents(battle.id) == (0, 0, 0, 0), what="no frame")
    assert b1.ctl("framed") == OK
    wait_until(lambda: (frame_extents(battle.id) or (0, 0, 0, 0))[2] > 0, what="a title bar")
    assert size_of(battle.id) == before

    for op in ["Size", "fullScreen", "FRONT", "close ", "", "maximise"]:
        assert b1.ctl(op) == UNKNOWN_OP, op
    assert b1.invoke("kelbo_window_ctl", {"op": 1})["error"].startswith(
        "invalid args `op` for command `kelbo_window_ctl`")
    assert b1.invoke("kelbo_window_ctl", {"op": "size", "width": "wide"})["error"].startswith(
        "invalid args `width` for command `kelbo_window_ctl`")


def test_close_from_the_windows_own_page(panel, run_app):
    app, main = start_driven(panel, run_app)
    app.wait_window("main", maximized=True)
    assert open_window(main, driver_address("b1"), label="kelbo-battle-1") == OK
    app.wait_window("kelbo-battle-1")
    b1 = Driver(panel, "b1")
    b1.ready()
    b1("invoke('kelbo_window_ctl', {op: 'close'}); Promise.resolve('sent')")
    wait_until(lambda: all(w.role != "kelbo-battle-1" for w in app.windows()), what="closed")

    # The answer to the closed page is dropped quietly, and the label is free again.
    assert main("new Promise(function (r) { setTimeout(r, 500); })")["ok"]
    app._check_alive()
    noise = [line for line in app.stderr().splitlines()
             if re.search(r"CRITICAL|WARNING|assert", line)]
    assert noise == []
    assert open_window(main, driver_address("b2"), label="kelbo-battle-1") == OK
    app.wait_window("kelbo-battle-1")
