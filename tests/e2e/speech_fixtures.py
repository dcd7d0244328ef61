"""Fixtures of the speech and desktop bridge tests: a stand-in `spd-say` first on PATH that
records every start, and the page helpers that talk to the bridge."""

from __future__ import annotations

import json
import os
import time
from pathlib import Path

import pytest

from conftest import SETTLE

# Records its arguments and where its streams lead, one JSON line a start; sleeps when the
# file "<record>.hang" exists, as a spd-say that waits for a daemon would.
STANDIN = """#!/usr/bin/python3
import json, os, sys, time
record = os.environ["SPEECH_RECORD"]
line = {"args": sys.argv[1:], "pid": os.getpid(), "ppid": os.getppid(),
        "stdout": os.readlink("/proc/self/fd/1"), "stderr": os.readlink("/proc/self/fd/2")}
with open(record, "a", encoding="utf-8") as out:
    out.write(json.dumps(line) + "\\n")
if os.path.exists(record + ".hang"):
    time.sleep(30)
"""


class SpeechStandIn:
    def __init__(self, folder: Path, installed: bool = True):
        self.bin = folder / "bin"
        self.bin.mkdir(parents=True)
        self.record = folder / "speech.jsonl"
        if installed:
            speaker = self.bin / "spd-say"
            speaker.write_text(STANDIN)
            speaker.chmod(0o755)
        # The real `which` stays reachable; the real spd-say is behind the stand-in.
        self.env = {"PATH": f"{self.bin}:{os.environ.get('PATH', '/usr/bin:/bin')}",
                    "SPEECH_RECORD": str(self.record)}

    def hang(self) -> None:
        Path(str(self.record) + ".hang").touch()

    def records(self) -> list[dict]:
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text("utf-8").splitlines()]

    def command_lines(self) -> list[list[str]]:
        return [r["args"] for r in self.records()]

    def wait(self, count: int, timeout: float = 15.0) -> list[list[str]]:
        deadline = time.monotonic() + timeout
        while len(self.records()) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        return self.command_lines()

    def stop_leftovers(self) -> None:
        for record in self.records():
            try:
                os.kill(record["pid"], 9)
            except ProcessLookupError:
                pass


@pytest.fixture
def speech(tmp_path):
    stand_in = SpeechStandIn(tmp_path / "speech")
    yield stand_in
    stand_in.stop_leftovers()


@pytest.fixture
def no_speech(tmp_path):
    """A PATH with neither `which` nor `spd-say` on it."""
    stand_in = SpeechStandIn(tmp_path / "speech", installed=False)
    stand_in.env["PATH"] = str(stand_in.bin)
    return stand_in


# The page side: post a bridge message, count pongs, call a command directly.
BRIDGE_PAGE_HELPERS = SETTLE + """
<script>
window.pongs = [];
window.addEventListener("message", function (e) {
  if (e.data && e.data.type === "kelbo.tts.pong") {
    pongs.push(e.origin);
    report("pong", {origin: e.origin, count: pongs.length});
  }
});
function tts(message) { window.postMessage(message, "*"); }
function call(name, args) { return settle(window.__KELBO_SHELL__.core.invoke(name, args)); }
</script>
"""


def bridge_page(script: str, body: str = "") -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + BRIDGE_PAGE_HELPERS +
            "<script>" + script + "</script></head><body>" + body + "</body></html>")
