"""Runs the real program for the end-to-end tests: build/kelbo-quillet, which ./dev test builds,
or the program that QUILLET_PROGRAM names (another build directory's).

Each run gets a fresh HOME and XDG folders, its standard output and error go to files, and its
windows are found on the X display by the program's process id. Every wait is bounded.
"""

from __future__ import annotations

import os
import re
import resource
import signal
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
IMAGEMAGICK = Path("/usr/bin")  # the `convert` first on PATH may be a stand-in


def program_path() -> Path:
    return Path(os.environ.get("QUILLET_PROGRAM", REPO / "build" / "kelbo-quillet"))


def _x(*args: str, timeout: float = 5.0) -> str:
    done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    return done.stdout if done.returncode == 0 else ""


@dataclass
class XWindow:
    id: str
    pid: int | None
    role: str | None
    title: str | None
    state: list[str]
    icon_sizes: list[tuple[int, int]]

    @property
    def maximized(self) -> bool:
        return {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= set(self.state)


def _prop(text: str, name: str) -> str | None:
    match = re.search(rf"^{name}\([^)]*\) = (.*)$", text, re.M)
    return match.group(1) if match else None


def _unquote(value: str | None) -> str | None:
    if value is None:
        return None
    if not (value.startswith('"') and value.endswith('"')):
        return value
    # xprop writes bytes outside ASCII as octal escapes, and escapes quotes and backslashes.
    raw = bytearray()
    text = value[1:-1].encode("utf-8")
    i = 0
    while i < len(text):
        if text[i] == 0x5C and i + 1 < len(text):
            octal = re.match(rb"[0-7]{3}", text[i + 1:i + 4])
            if octal:
                raw.append(int(octal.group(0), 8))
                i += 4
                continue
            raw.append(text[i + 1])
            i += 2
            continue
        raw.append(text[i])
        i += 1
    return raw.decode("utf-8", "replace")


def client_windows() -> list[XWindow]:
    """The window manager's client windows, with the properties the tests look at."""
    listing = _x("xprop", "-root", "_NET_CLIENT_LIST")
    ids = re.findall(r"0x[0-9a-f]+", listing)
    windows = []
    for wid in ids:
        text = _x("xprop", "-id", wid, "_NET_WM_PID", "WM_WINDOW_ROLE", "_NET_WM_NAME",
                  "_NET_WM_STATE")
        icons = _x("xprop", "-id", wid, "_NET_WM_ICON")
        pid = _prop(text, "_NET_WM_PID")
        state = _prop(text, "_NET_WM_STATE")
        windows.append(XWindow(
            id=wid,
            pid=int(pid) if pid and pid.isdigit() else None,
            role=_unquote(_prop(text, "WM_WINDOW_ROLE")),
            title=_unquote(_prop(text, "_NET_WM_NAME")),
            state=[s.strip() for s in state.split(",")] if state else [],
            icon_sizes=[(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icons)],
        ))
    return windows


class QuilletApp:
    def __init__(self, home: Path, args: list[str] | None = None, env: dict[str, str] | None = None):
        self.home = Path(home)
        self.args = list(args or [])
        self.extra_env = dict(env or {})
        self.process: subprocess.Popen | None = None
        self.stdout_path = self.home / "stdout.txt"
        self.stderr_path = self.home / "stderr.txt"

    def environment(self) -> dict[str, str]:
        env = dict(os.environ)
        env.update({
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "NO_AT_BRIDGE": "1",  # no accessibility bus: nothing in the tests reads it
        })
        env.update(self.extra_env)
        return env

    def start(self) -> "QuilletApp":
        program = program_path()
        if not program.exists():
            raise FileNotFoundError(f"{program} is not built (set QUILLET_PROGRAM to another build)")
        self.home.mkdir(parents=True, exist_ok=True)
        self._stdout = open(self.stdout_path, "wb")
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen(
            [str(program), *self.args], env=self.environment(), stdin=subprocess.DEVNULL,
            stdout=self._stdout, stderr=self._stderr, start_new_session=True, cwd=self.home,
            # A fatal stop aborts; its core file is of no use to the tests.
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
        return self

    @property
    def pid(self) -> int:
        assert self.process is not None
        return self.process.pid

    def stderr(self) -> str:
        return self.stderr_path.read_text("utf-8", "replace") if self.stderr_path.exists() else ""

    def wait_stderr(self, pattern: str, timeout: float = 10.0) -> re.Match:
        deadline = time.monotonic() + timeout
        while True:
            match = re.search(pattern, self.stderr(), re.M)
            if match:
                return match
            if time.monotonic() > deadline:
                raise TimeoutError(f"{pattern!r} not on standard error within {timeout} s:\n"
                                   + self.stderr()[-4000:])
            time.sleep(0.1)

    def windows(self) -> list[XWindow]:
        return [w for w in client_windows() if w.pid == self.pid]

    def wait_window(self, role: str = "main", timeout: float = 20.0, maximized: bool = False) -> XWindow:
        deadline = time.monotonic() + timeout
        while True:
            self._check_alive()
            for window in self.windows():
                if window.role == role and (window.maximized or not maximized):
                    return window
            if time.monotonic() > deadline:
                raise TimeoutError(f"no window {role!r} of pid {self.pid} within {timeout} s "
                                   f"(have {self.windows()})")
            time.sleep(0.1)

    def screenshot(self, window: XWindow, path: Path) -> Path:
        subprocess.run([str(IMAGEMAGICK / "import"), "-window", window.id, str(path)],
                       check=True, timeout=20, capture_output=True)
        return path

    def wait_painted(self, window: XWindow, path: Path, timeout: float = 15.0) -> Path:
        """A screenshot of `window` once it shows more than a plain fill (the page reports
        itself loaded before its first paint)."""
        deadline = time.monotonic() + timeout
        while True:
            self.screenshot(window, path)
            if unique_colours(path) > 2 or time.monotonic() > deadline:
                return path
            time.sleep(0.2)

    def _check_alive(self) -> None:
        if self.process is not None and self.process.poll() is not None:
            raise RuntimeError(f"the program ended with {self.process.returncode}:\n"
                               + self.stderr()[-4000:])

    def wait_exit(self, timeout: float = 10.0) -> int:
        assert self.process is not None
        return self.process.wait(timeout=timeout)

    def stop(self, timeout: float = 10.0) -> None:
        if self.process is None:
            return
        if self.process.poll() is None:
            # The whole group: the program and its web engine processes.
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=timeout)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self._stdout.close()
        self._stderr.close()


def unique_colours(png: Path) -> int:
    out = subprocess.run([str(IMAGEMAGICK / "convert"), str(png), "-format", "%k", "info:"],
                         capture_output=True, text=True, timeout=20, check=True).stdout
    return int(out.strip())
