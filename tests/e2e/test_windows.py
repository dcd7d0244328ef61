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


def test_open_window_admits_only_https_on_the_panel_host(panel, run_app):
    app, main = start_driven(panel, run_app)
    panel.page("/other", "<!doctype html><title>other</title>")
    foreign = {"ok": False, "error": "kelbo_open_window: foreign host refused"}
    cases = [
        (f"http://{PANEL_HOST}/drv", foreign),
        (f"https://{PANEL_HOST}.evil.example/", foreign),
        ("https://xquillet.kelbo.example/", foreign),
        ("https://www.kelbo.example/", foreign),
        ("https://user:pw@QUILLET.kelbo.example:8443/other?q#f", OK),
        (f"https://{PANEL_HOST}/other", OK),
        ("quillet.kelbo.example/app", {"ok": False, "error": "kelbo_open_window: bad address"}),
        ("https://", {"ok": False, "error": "kelbo_open_window: bad address"}),
    ]
    for i, (url, expected) in enumerate(cases):
        assert open_window(main, url, label=f"private-{i}") == expected, url
    roles = {w.role for w in wait_until(lambda: len(app.windows()) == 3 and app.windows())}
    assert roles == {"main", "private-4", "private-5"}
    assert main.invoke("kelbo_open_window", {})["error"] == (
        "invalid args `url` for command `kelbo_open_window`: "
        "command kelbo_open_window missing required key url")


def test_open_window_labels_and_titles(panel, run_app):
    app, main = start_driven(panel, run_app)
    panel.page("/p", "<!doctype html><title>p</title>")
    url = f"https://{PANEL_HOST}/p"
    sixty = "ab-_9" * 12
    assert open_window(main, url, label="a b!c\u00e9-d_\u0661Z 9", title="") == OK
    assert open_window(main, url, label=sixty, title="T <&> \u06a9") == OK
    assert open_window(main, url, label="\u06a9\u0644\u0628\u0648") == OK
    for args in [{"label": ""}, {}, {"label": None}]:
        assert open_window(main, url, **args) == OK  # the open "kelbo-game" comes to the front
    windows = wait_until(lambda: len(app.windows()) == 4 and app.windows())
    titles = {w.role: w.title for w in windows}
    assert titles == {"main": "Quillet", "abc-d_Z9": "", sixty[:48]: "T <&> \u06a9",
                      "kelbo-game": "\u06a9\u0644\u0628\u0648"}
    assert len(panel.requests_for("/p")) == 3


CALLER_PAGE = ("<!doctype html><html><head><meta charset='utf-8'>%(report)s<script>"
               + "%(settle)s" + """
var label = new URLSearchParams(location.search).get("as");
var pong = false;
window.addEventListener("message", function (e) {
  if (e.data && e.data.type === "kelbo.tts.pong") pong = true;
});
settle(window.__KELBO_SHELL__.core.invoke("kelbo_app_ready")).then(function (ready) {
  window.postMessage({type: "kelbo.tts.ping"}, "*");
  setTimeout(function () {
    report("caller." + label, {ready: ready, pong: pong, panel_url: window.__KL_PANEL_URL,
                               has_boot_lang: "__KL_BOOT_LANG" in window});
  }, 2000);
});
</script></head><body></body></html>""")


def test_a_secondary_windows_page_is_judged_by_its_own_label(panel, run_app):
    from conftest import SETTLE
    app, main = start_driven(panel, run_app)
    panel.page("/caller", CALLER_PAGE.replace("%(settle)s", SETTLE.replace("<script>", "")
                                              .replace("</script>", "")))
    assert open_window(main, f"https://{PANEL_HOST}/caller?as=game") == OK
    assert open_window(main, f"https://{PANEL_HOST}/caller?as=battle",
                       label="kelbo-battle-1") == OK
    game = panel.wait_report("caller.game")
    battle = panel.wait_report("caller.battle")
    # Admitted, and so judged by the command itself: not main, so not the application's page.
    assert battle["ready"] == {"ok": False, "error": "ready: not the application's own page"}
    assert game["ready"] == refused("kelbo_app_ready")
    # Every secondary window is told the built-in panel address and no boot language.
    for seen in (game, battle):
        assert seen["panel_url"] == PANEL_ADDRESS and seen["has_boot_lang"] is False
    assert game["pong"] is False
    # The speech answer needs the desktop bridge's speech part and a speech back-end.
    if battle["pong"] is not True:
        import pytest
        pytest.skip("no speech pong in this build (desktop bridge or speech back-end missing)")


def test_two_builds_with_one_new_label_give_one_window(panel, run_app):
    app, main = start_driven(panel, run_app)
    panel.page("/p", "<!doctype html><title>p</title>")
    url = json.dumps(f"https://{PANEL_HOST}/p")
    both = main(f"Promise.all([settle(invoke('kelbo_open_window', {{url: {url}, label: 'x'}})),"
                f" settle(invoke('kelbo_open_window', {{url: {url}, label: 'x'}}))])")
    assert both["ok"]
    answers = both["value"]
    assert OK in answers
    assert all(a in (OK, {"ok": False, "error": "a window with label `x` already exists"})
               for a in answers)
    wait_until(lambda: [w.role for w in app.windows()].count("x") == 1, what="one window x")
    assert [w.role for w in app.windows()].count("x") == 1
