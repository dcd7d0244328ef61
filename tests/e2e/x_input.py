"""A person's pointer on the test display: real X input events through the XTest extension
(libXtst), so the page sees trusted presses, as from a mouse."""

from __future__ import annotations

import ctypes
import os
import time

_x11 = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]


class Pointer:
    def __init__(self) -> None:
        self._display = _x11.XOpenDisplay(os.environ["DISPLAY"].encode())
        if not self._display:
            raise RuntimeError("cannot open the display")

    def close(self) -> None:
        _x11.XCloseDisplay(self._display)

    def move(self, x: int, y: int) -> None:
        _xtst.XTestFakeMotionEvent(self._display, -1, x, y, 0)
        _x11.XSync(self._display, 0)

    def button(self, down: bool) -> None:
        _xtst.XTestFakeButtonEvent(self._display, 1, 1 if down else 0, 0)
        _x11.XSync(self._display, 0)

    def click(self, x: int, y: int, times: int = 1) -> None:
        self.move(x, y)
        time.sleep(0.05)
        for _ in range(times):
            self.button(True)
            time.sleep(0.03)
            self.button(False)
            time.sleep(0.06)
