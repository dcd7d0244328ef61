"""Helpers of the window and offline-page tests: a page the test drives step by step, and the
window state read back from the X server."""

from __future__ import annotations

import ctypes
import json
import re
import subprocess
import time

from conftest import PANEL_HOST, SETTLE

# A page that runs the scripts the test hands it one by one: it polls /cmd/<channel>/<n> and
# reports the settled value of each script as "<channel>.<n>". The channel is the query's `ch`.
DRIVER_PAGE = ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + """
<script>
var ch = new URLSearchParams(location.search).get("ch") || "main";
var n = 0;
function invoke(name, args) { return window.__KELBO_SHELL__.core.invoke(name, args); }
function poll() {
  fetch("/cmd/" + ch + "/" + n, {cache: "no-store"}).then(function (r) {
    if (r.status !== 200) return setTimeout(poll, 100);
    return r.text().then(function (js) {
      var k = n++, p;
      try { p = (0, eval)(js); } catch (e) { p = Promise.reject("<throw>" + String(e)); }
      settle(p).then(function (v) { report(ch + "." + k, v); });
      setTimeout(poll, 0);
    });
  }, function () { setTimeout(poll, 200); });
}
report("ready." + ch, {href: location.href, panel_url: window.__KL_PANEL_URL,
                       has_boot_lang: "__KL_BOOT_LANG" in window}).then(poll);
</script></head><body style="margin:0;background:#234;color:#fff"><h1>driven page</h1></body></html>
""")


def driver_address(channel: str, port: int | None = None) -> str:
    host = PANEL_HOST if port is None else f"{PANEL_HOST}:{port}"
    return f"https://{host}/drv?ch={channel}"


class Driver:
    """Runs scripts in the driven page of one channel; each call gives the settled record."""

    def __init__(self, panel, channel: str):
        self.panel = panel
        self.channel = channel
        self.n = 0

    def ready(self, timeout: float = 30.0) -> dict:
        return self.panel.wait_report(f"ready.{self.channel}", timeout)

    def __call__(self, script: str, timeout: float = 20.0):
        n = self.n
        self.n += 1
        self.panel.page(f"/cmd/{self.channel}/{n}", script,
                        content_type="text/javascript; charset=utf-8")
        return self.panel.wait_report(f"{self.channel}.{n}", timeout)

    def invoke(self, command: str, args: dict | None = None, timeout: float = 20.0):
        return self(f"invoke({json.dumps(command)}, {json.dumps(args or {})})", timeout)

    def ctl(self, op: str, **size):
        return self.invoke("kelbo_window_ctl", {"op": op, **size})


def serve_driver(panel) -> None:
    panel.page("/drv", DRIVER_PAGE)


OK = {"ok": True, "value": None}


def refused(command: str) -> dict:
    return {"ok": False, "error": f"Command {command} not allowed by ACL"}


# -- the X server ---------------------------------------------------------------------------

def _x(*args: str) -> str:
    done = subprocess.run(args, capture_output=True, text=True, timeout=10)
    return done.stdout if done.returncode == 0 else ""


def geometry(wid: str) -> dict[str, int]:
    """The client window's inner size and its position on the screen."""
    text = _x("xwininfo", "-id", wid)
    field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", text).group(1))  # noqa: E731
    return {"x": field("Absolute upper-left X"), "y": field("Absolute upper-left Y"),
            "width": field("Width"), "height": field("Height")}


def frame_extents(wid: str) -> tuple[int, ...]:
    """left, right, top, bottom of the window manager's frame; () when it has none yet."""
    match = re.search(r"= ([\d, ]+)$", _x("xprop", "-id", wid, "_NET_FRAME_EXTENTS"), re.M)
    return tuple(int(v) for v in match.group(1).split(",")) if match else ()


def wm_state(wid: str) -> set[str]:
    match = re.search(r"= (.*)$", _x("xprop", "-id", wid, "_NET_WM_STATE"), re.M)
    return {s.strip() for s in match.group(1).split(",")} if match else set()


def active_window() -> int | None:
    match = re.search(r"# (0x[0-9a-f]+)", _x("xprop", "-root", "_NET_ACTIVE_WINDOW"))
    return int(match.group(1), 16) if match else None


def work_area() -> tuple[int, int, int, int]:
    match = re.search(r"= (\d+), (\d+), (\d+), (\d+)", _x("xprop", "-root", "_NET_WORKAREA"))
    return tuple(int(v) for v in match.groups()) if match else (0, 0, 1920, 1080)


def iconify(wid: str) -> None:
    """Minimizes the window as a user would, through the window manager."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XIconifyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no X display"
    try:
        assert x11.XIconifyWindow(display, int(wid, 16), 0)
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


def press_keys(*names: str) -> None:
    """Presses and releases each key in turn, through the XTEST extension."""
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    assert display, "no X display"
    try:
        for name in names:
            code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
            x11.XFlush(display)
            time.sleep(0.1)
    finally:
        x11.XCloseDisplay(display)


def wait_until(check, timeout: float = 10.0, what: str = "condition"):
    """Polls `check` until it gives something true; gives that, or fails with the last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} not reached within {timeout} s (last: {value!r})")
        time.sleep(0.1)
