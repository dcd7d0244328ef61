"""The page interface's window and menu modules from a real panel page in the real main window:
what the window queries answer, the drag region under a real pointer, menu bars and context
menus as a person sees them, and bad input that must end as an error answer."""

from __future__ import annotations

import re
import subprocess
import time
from pathlib import Path

import pytest

from conftest import SETTLE
from quillet_app import IMAGEMAGICK, client_windows
from window_fixtures import wait_until
from x_input import Pointer

STEPS = """
<script>
var shell = window.__KELBO_SHELL__;
function call(name, args) { return settle(shell.core.invoke(name, args)); }
// Resolves once the test serves `path`: how the test tells the page to go on.
function waitFor(path) {
  return new Promise(function (resolve) {
    (function poll() {
      fetch(path, {cache: "no-store"}).then(function (r) {
        if (r.ok) resolve(); else setTimeout(poll, 100);
      }, function () { setTimeout(poll, 100); });
    })();
  });
}
function frames(n) {
  return new Promise(function (resolve) {
    (function next() { if (n-- <= 0) resolve(); else requestAnimationFrame(next); })();
  });
}
</script>
"""


def page(script: str, body: str = "", style: str = "") -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + STEPS +
            "<script>(async function () {" + script + "})();</script></head>"
            f"<body style='margin:0;{style}'>" + body + "</body></html>")


def geometry(window_id: str) -> dict[str, int]:
    text = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True,
                          timeout=5, check=True).stdout
    found = {key: int(re.search(rf"{label}:\s+(-?\d+)", text).group(1)) for key, label in [
        ("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
        ("width", "Width"), ("height", "Height")]}
    return found


def mean_colour(png: Path, x: int, y: int, width: int, height: int) -> tuple[float, float, float]:
    out = subprocess.run(
        [str(IMAGEMAGICK / "convert"), str(png), "-crop", f"{width}x{height}+{x}+{y}", "+repage",
         "-format", "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b]", "info:"],
        capture_output=True, text=True, timeout=20, check=True).stdout
    r, g, b = (float(v) for v in out.split())
    return r, g, b


def is_red(colour: tuple[float, float, float]) -> bool:
    r, g, b = colour
    return r > 0.9 and g < 0.1 and b < 0.1


def main_window_state(app):
    return next(w for w in client_windows() if w.pid == app.pid and w.role == "main")


QUERIES = page("""
  var out = {};
  var asked = [
    ["list"], ["title"], ["scale_factor"], ["inner_position"], ["outer_position"],
    ["inner_size"], ["outer_size"], ["is_fullscreen"], ["is_minimized"], ["is_maximized"],
    ["is_decorated"], ["is_resizable"], ["is_maximizable"], ["is_minimizable"],
    ["is_closable"], ["is_visible"], ["is_enabled"], ["theme"], ["is_always_on_top"],
    ["current_monitor"], ["primary_monitor"], ["all_monitors"], ["cursor_position"],
    ["is_focused"], ["monitor_from_point", {x: -1, y: -1}],
    ["monitor_from_point", {x: 5, y: 5}, "inside"],
    ["title", {label: "main"}, "named"], ["title", {label: "nope"}, "unknown"],
    ["is_maximized", {label: 5}, "bad_label"], ["start_moving", {}, "start_moving"],
    ["toggle_maximize", {}, "toggle_maximize"],
  ];
  for (var i = 0; i < asked.length; i++) {
    out[asked[i][2] || asked[i][0]] = await call("window." + asked[i][0], asked[i][1] || {});
  }
  report("queries", out);
""")


def test_window_queries_answer_what_the_display_shows(panel, run_app):
    panel.page("/app/quillet", QUERIES)
    app = run_app()
    window = app.wait_window(maximized=True)
    got = panel.wait_report("queries")
    values = {name: r["value"] for name, r in got.items() if r["ok"]}
    errors = {name: r["error"] for name, r in got.items() if not r["ok"]}

    shown = geometry(window.id)
    assert values["list"] == ["main"]
    assert values["title"] == values["named"] == window.title
    assert values["scale_factor"] == 1
    assert values["inner_position"] == {"x": shown["x"], "y": shown["y"]}
    assert values["inner_size"] == {"width": shown["width"], "height": shown["height"]}
    outer = values["outer_size"]
    assert outer["width"] >= shown["width"] and outer["height"] >= shown["height"]
    assert values["outer_position"]["y"] <= shown["y"]
    assert {name: values[name] for name in [
        "is_fullscreen", "is_minimized", "is_maximized", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
        "is_always_on_top"]} == {
        "is_fullscreen": False, "is_minimized": False, "is_maximized": True,
        "is_decorated": True, "is_resizable": True, "is_maximizable": True,
        "is_minimizable": True, "is_closable": True, "is_visible": True, "is_enabled": True,
        "is_always_on_top": False}
    assert isinstance(values["is_focused"], bool)
    assert values["theme"] in ("light", "dark")

    screen = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, timeout=5,
                            check=True).stdout
    width = int(re.search(r"Width:\s+(\d+)", screen).group(1))
    height = int(re.search(r"Height:\s+(\d+)", screen).group(1))
    monitor = values["primary_monitor"]
    assert monitor["position"] == {"x": 0, "y": 0}
    assert monitor["size"] == {"width": width, "height": height}
    assert monitor["scale_factor"] == 1
    assert values["current_monitor"] == monitor == values["inside"]
    assert values["all_monitors"] == [monitor]
    assert values["monitor_from_point"] is None
    cursor = values["cursor_position"]
    assert isinstance(cursor["x"], int) and isinstance(cursor["y"], int)

    assert errors == {
        "unknown": "window not found",
        "bad_label": "invalid args `label` for command `window.is_maximized`: invalid type: "
                     "integer `5`, expected a string",
        "start_moving": "Command window.start_moving not allowed by ACL",
        "toggle_maximize": "Command window.toggle_maximize not allowed by ACL",
    }


DRAG_PAGE = page("""
  report("ready", await call("window.inner_position"));
""", body="<div data-kelbo-drag-region style='height:300px;background:#00f'></div>"
          "<div style='height:300px'></div>")


def test_drag_region_double_click_toggles_and_a_press_does_not_move(panel, run_app):
    panel.page("/app/quillet", DRAG_PAGE)
    app = run_app()
    window = app.wait_window(maximized=True)
    assert panel.wait_report("ready")["ok"]
    time.sleep(0.5)  # the first paint: the page's listeners are in place before it
    pointer = Pointer()
    try:
        shown = geometry(window.id)
        pointer.click(shown["x"] + 200, shown["y"] + 100, times=2)
        wait_until(lambda: not main_window_state(app).maximized, what="restored window")

        # A press and a drag on the region ask to move the window; that is refused, so the
        # window stays where it is.
        time.sleep(0.8)
        before = geometry(window.id)
        pointer.move(before["x"] + 200, before["y"] + 100)
        pointer.button(True)
        for step in range(1, 11):
            pointer.move(before["x"] + 200 + 15 * step, before["y"] + 100 + 10 * step)
            time.sleep(0.03)
        pointer.button(False)
        time.sleep(0.8)
        after = geometry(window.id)
        assert (after["x"], after["y"]) == (before["x"], before["y"])
        assert not main_window_state(app).maximized

        # Outside the region a double-click is the page's own.
        pointer.click(after["x"] + 200, after["y"] + 450, times=2)
        time.sleep(0.8)
        assert not main_window_state(app).maximized

        pointer.click(after["x"] + 200, after["y"] + 100, times=2)
        wait_until(lambda: main_window_state(app).maximized, what="maximized window")
    finally:
        pointer.close()


MENU_PAGE = page("""
  var made = await call("menu.create", {options: {kind: "menu", items: [
    {kind: "submenu", text: "File", items: [{id: "open", text: "Open", accelerator: "Ctrl+O"}]},
    {kind: "submenu", text: "<b>Edit</b> _Tools", items: [{kind: "check", text: "Bold"}]},
    {id: "help", text: "Help"},
  ]}});
  var before = innerHeight;
  var set = await call("menu.set_as_window_menu", {rid: made.value.rid});
  await frames(10);
  report("bar", {made: made, set: set, before: before, after: innerHeight});
  await waitFor("/go-popup");
  var context = await call("menu.create", {options: {kind: "menu", items: [
    {id: "one", text: "First choice"}, {kind: "predefined", item: "separator"},
    {id: "two", text: "Second choice"}]}});
  report("popup", await call("menu.popup", {rid: context.value.rid, x: 40, y: 200}));
""", style="background:#f00")


def test_menu_bar_and_context_menu_are_seen(panel, run_app, tmp_path):
    panel.page("/app/quillet", MENU_PAGE)
    app = run_app()
    window = app.wait_window(maximized=True)
    bar = panel.wait_report("bar")
    assert bar["made"]["ok"] and bar["set"] == {"ok": True, "value": None}
    # The bar takes its height from the web view.
    assert 10 < bar["before"] - bar["after"] < 80
    shown = geometry(window.id)
    shot = app.wait_painted(window, tmp_path / "bar.png")
    assert not is_red(mean_colour(shot, 0, 2, 300, 12))
    assert is_red(mean_colour(shot, 0, 200, 300, 100))

    panel.page("/go-popup", "go")
    assert panel.wait_report("popup") == {"ok": True, "value": None}
    time.sleep(0.8)
    root = tmp_path / "popup.png"
    subprocess.run([str(IMAGEMAGICK / "import"), "-window", "root", str(root)], check=True,
                   timeout=20, capture_output=True)
    # The context menu covers the red page below its point.
    assert not is_red(mean_colour(root, shown["x"] + 45, shown["y"] + 205, 60, 30))
    assert is_red(mean_colour(root, shown["x"] + 400, shown["y"] + 300, 60, 30))


BAD_INPUT = page("""
  var out = {};
  var deep = {text: "leaf"};
  for (var i = 0; i < 100000; i++) deep = {kind: "submenu", items: [deep]};
  out.deep = await call("menu.create", {options: deep});
  out.markup = await call("menu.create", {options: {text: "<i>x</i>_y&amp;"}});
  out.markup_text = await call("menu.text", {rid: out.markup.value && out.markup.value.rid});
  var menu = await call("menu.create", {options: {kind: "menu"}});
  out.popup_unknown_label = await call("menu.popup", {rid: menu.value.rid, label: "kelbo-game"});
  out.unknown_rid = await call("menu.text", {rid: 987654321});
  out.bar_unknown_label = await call("menu.set_as_window_menu", {rid: menu.value.rid, label: "x"});
  out.alive = await call("window.is_maximized");
  report("bad", out);
""")


def test_bad_input_gives_error_answers_and_the_shell_goes_on(panel, run_app):
    panel.page("/app/quillet", BAD_INPUT)
    app = run_app()
    app.wait_window()
    out = panel.wait_report("bad", timeout=60)
    # Either the page's JSON writer gives up on the depth or the shell refuses it.
    assert not out["deep"]["ok"]
    assert out["markup_text"] == {"ok": True, "value": "<i>x</i>_y&amp;"}
    assert out["popup_unknown_label"] == {"ok": False, "error": "window not found"}
    assert out["unknown_rid"] == {"ok": False, "error": "menu resource 987654321 not found"}
    assert out["bar_unknown_label"] == {"ok": False, "error": "window not found"}
    assert out["alive"] == {"ok": True, "value": True}
