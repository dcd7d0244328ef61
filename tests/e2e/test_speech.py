"""The panel speaks through the desktop: its speech messages reach `spd-say` (a stand-in that
records what it is given, and once the real speech-dispatcher with espeak-ng, whose sound is
recorded and measured), bad input ends in an answer, and a hanging `spd-say` holds the window
up only for a moment."""

from __future__ import annotations

import json
import os
import re
import signal
import subprocess
import time
from pathlib import Path

import pytest

from speech_fixtures import bridge_page, no_speech, speech  # noqa: F401  (fixtures)

PERSIAN_1000 = "\u0633" * 1000


def test_speak_messages_reach_spd_say(panel, run_app, speech):
    # Each speak after the first pong; "end" marks that every message before it was handled.
    messages = [
        {"type": "kelbo.tts.speak", "text": "  salaam  ", "lang": "fa-IR", "rate": 1.5},
        {"type": "kelbo.tts.speak", "text": PERSIAN_1000},
        # Unit 400 is the first half of a pair: the cut goes before it.
        {"type": "kelbo.tts.speak", "text": "a" * 399 + "\U0001F600b", "lang": "en_US"},
        {"type": "kelbo.tts.speak", "text": "x", "lang": "", "rate": 2.5},
        {"type": "kelbo.tts.speak", "text": "y", "lang": 7, "rate": "2"},
        {"type": "kelbo.tts.speak", "text": " \n\t "},
        {"type": "kelbo.tts.speak", "text": 5},
        {"type": "kelbo.tts.stop"},
        {"type": "kelbo.tts.speak", "text": "end", "rate": 2},
    ]
    panel.page("/app/quillet", bridge_page(
        "var messages = " + json.dumps(messages) + ";"
        "window.addEventListener('message', function (e) {"
        "  if (e.data && e.data.type === 'kelbo.tts.pong' && pongs.length === 1)"
        "    messages.forEach(tts);"
        "});"
        "report('desktop', {desktop: window.__KELBO_DESKTOP__,"
        "                   installed: window.__KELBO_DESKTOP_BRIDGE_INSTALLED__});"
        "tts({type: 'kelbo.tts.ping'});"))
    run_app(env=speech.env)
    assert panel.wait_report("desktop") == {"desktop": True, "installed": True}
    assert panel.wait_report("pong") == {"origin": "https://quillet.kelbo.example", "count": 1}
    lines = speech.wait(13)
    # A speech is not waited for, so its record may come after the next cancel's.
    assert lines.count(["-C"]) == 7
    assert sorted(line for line in lines if line != ["-C"]) == sorted([
        ["-r", "50", "-l", "fa", "--", "salaam"],
        ["-r", "0", "-l", "fa", "--", "\u0633" * 400],
        ["-r", "0", "-l", "en", "--", "a" * 399],
        ["-r", "0", "-l", "", "--", "x"],
        ["-r", "0", "-l", "fa", "--", "y"],
        ["-r", "100", "-l", "fa", "--", "end"],
    ])
    # The cancel's output is the shell's own; the speech's goes nowhere.
    for record in speech.records():
        silent = record["stdout"] == record["stderr"] == "/dev/null"
        assert silent == (record["args"] != ["-C"]), record


def test_bad_input_ends_in_an_answer(panel, run_app, speech):
    cases = {
        "huge text": {"text": "w" * 1_000_000},
        "huge lang": {"text": "a", "lang": "e" * 200 * 1024},
        "rate too big": {"text": "b", "rate": 1e39},
        "rate too small": {"text": "c", "rate": -1e39},
        "rate NaN": {"text": "d", "rate": float("nan")},
        "text a number": {"text": 5},
        "no text": {},
    }
    # Python writes NaN as the script's NaN; JSON.stringify then sends it as null.
    script = ("var cases = " + json.dumps(cases) + ";"
              "var names = Object.keys(cases), out = {};"
              "(function next(i) {"
              "  if (i === names.length) {"
              # Messages the bridge must ignore quietly, then one more command to show the
              # shell still answers.
              "    [null, 0, 'kelbo.tts.ping', {type: 5}, {type: null}, {type: {}},"
              "     {type: 'kelbo.tts.speak', text: {toString: 1}}].forEach(function (m) {"
              "      try { window.postMessage(m, '*'); } catch (e) {} });"
              "    return call('tts_stop', {}).then(function (r) { out.after = r;"
              "      report('answers', out); });"
              "  }"
              "  call('tts_speak', cases[names[i]]).then(function (r) {"
              "    out[names[i]] = r; next(i + 1); });"
              "})(0);")
    panel.page("/app/quillet", bridge_page(script))
    app = run_app(env=speech.env)
    answers = panel.wait_report("answers", timeout=40)
    assert answers == {
        "huge text": {"ok": True, "value": None},
        "huge lang": {"ok": False, "error": "Argument list too long (os error 7)"},
        "rate too big": {"ok": True, "value": None},
        "rate too small": {"ok": True, "value": None},
        "rate NaN": {"ok": True, "value": None},
        "text a number": {"ok": False, "error": "invalid args `text` for command `tts_speak`: "
                                                "invalid type: integer `5`, expected a string"},
        "no text": {"ok": False, "error": "invalid args `text` for command `tts_speak`: "
                                          "command tts_speak missing required key text"},
        "after": {"ok": True, "value": None},
    }
    speaks = sorted(line for line in speech.wait(10) if line != ["-C"])
    assert speaks == sorted([["-r", "0", "--", "w" * 400], ["-r", "100", "--", "b"],
                             ["-r", "-90", "--", "c"], ["-r", "0", "--", "d"]])
    assert app.process.poll() is None


def test_a_hanging_spd_say_holds_the_window_only_for_the_bound(panel, run_app, speech):
    speech.hang()
    panel.page("/app/quillet", bridge_page(
        "var t0 = performance.now();"
        "call('tts_stop', {}).then(function (stop) {"
        "  var took = performance.now() - t0; t0 = performance.now();"
        "  return call('kelbo_app_ready', {}).then(function (ready) {"
        "    report('timing', {stop: stop, took: took, ready: ready,"
        "                      after: performance.now() - t0}); }); });"))
    run_app(env=speech.env)
    timing = panel.wait_report("timing", timeout=30)
    assert timing["stop"] == {"ok": True, "value": None}
    assert timing["ready"] == {"ok": True, "value": None}
    assert 1900 <= timing["took"] < 3500
    assert timing["after"] < 500
    # The cancel that hung was killed, not left behind.
    (cancel,) = speech.records()
    with pytest.raises(ProcessLookupError):
        os.kill(cancel["pid"], 0)


def test_without_spd_say_there_is_no_pong_and_no_speech(panel, run_app, no_speech):
    panel.page("/app/quillet", bridge_page(
        "tts({type: 'kelbo.tts.ping'});"
        "setTimeout(function () {"
        "  Promise.all([call('tts_available', {}), call('tts_speak', {text: ' '}),"
        "               call('tts_stop', {})]).then(function (r) { report('answers', r); });"
        "}, 1500);"))
    run_app(env=no_speech.env)
    assert panel.wait_report("answers") == [
        {"ok": True, "value": False},
        {"ok": False, "error": "no tts backend"},
        {"ok": True, "value": None},
    ]
    assert panel.reports_named("pong") == []


# -- the real speech-dispatcher ----------------------------------------------------------------

ALSA_TO_FILE = """pcm.!default {
  type file
  slave.pcm "null"
  file "%s"
  format "raw"
}
"""

SPEECHD_CONF = """AudioOutputMethod "alsa"
AudioALSADevice "default"
DefaultModule espeak-ng
LogLevel 5
LogDir "%s"
"""


def _stop_daemon(runtime: Path) -> None:
    """Ends the speech-dispatcher that the program's spd-say started for this test."""
    pid_file = runtime / "speech-dispatcher" / "pid" / "speech-dispatcher.pid"
    if not pid_file.exists():
        return
    pid = int(pid_file.read_text().strip())
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    os.kill(pid, signal.SIGKILL)


@pytest.mark.skipif(not Path("/usr/bin/speech-dispatcher").exists(),
                    reason="needs speech-dispatcher and speech-dispatcher-espeak-ng")
def test_the_real_speech_dispatcher_speaks_the_text(panel, run_app, tmp_path):
    # No sound card in the sandbox: the daemon's ALSA output goes to a file through ALSA's
    # file plugin, and the file is measured.
    home = tmp_path / "home"
    sound = tmp_path / "speech.raw"
    logs = tmp_path / "speechd-logs"
    runtime = tmp_path / "runtime"
    (home / ".config" / "speech-dispatcher").mkdir(parents=True)
    logs.mkdir()
    runtime.mkdir(mode=0o700)
    (home / ".asoundrc").write_text(ALSA_TO_FILE % sound)
    (home / ".config" / "speech-dispatcher" / "speechd.conf").write_text(
        Path("/etc/speech-dispatcher/speechd.conf").read_text() + SPEECHD_CONF % logs)

    text = "Hello from the Quillet panel"
    panel.page("/app/quillet", bridge_page(
        "window.addEventListener('message', function (e) {"
        "  if (e.data && e.data.type === 'kelbo.tts.pong')"
        "    tts({type: 'kelbo.tts.speak', text: " + json.dumps(text) + ","
        "         lang: 'en-US', rate: 1.5});"
        "});"
        "tts({type: 'kelbo.tts.ping'});"))
    try:
        run_app(home=home, env={"XDG_RUNTIME_DIR": str(runtime)})
        panel.wait_report("pong", timeout=20)

        # The daemon heard the text with its rate and language...
        log = logs / "speech-dispatcher.log"
        deadline = time.monotonic() + 30
        heard = ""
        while time.monotonic() < deadline:
            heard = log.read_text("utf-8", "replace") if log.exists() else ""
            if f"DATA:|{text}" in heard and "SET SELF RATE 50" in heard:
                break
            time.sleep(0.2)
        assert f"DATA:|{text}" in heard
        assert "SET SELF RATE 50" in heard
        assert "SET SELF LANGUAGE en" in heard

        # ...and spoke it: about two seconds of sound that is not silence.
        deadline = time.monotonic() + 30
        size = -1
        while time.monotonic() < deadline:
            now = sound.stat().st_size if sound.exists() else 0
            if now > 20_000 and now == size:
                break
            size = now
            time.sleep(0.5)
        stats = subprocess.run(
            ["sox", "-t", "raw", "-r", "22050", "-e", "signed", "-b", "16", "-c", "1",
             str(sound), "-n", "stat"], capture_output=True, text=True, timeout=30).stderr
        seconds = float(re.search(r"Length \(seconds\):\s+([\d.]+)", stats).group(1))
        rms = float(re.search(r"RMS\s+amplitude:\s+([\d.]+)", stats).group(1))
        assert seconds > 0.5, stats
        assert rms > 0.01, stats
    finally:
        _stop_daemon(runtime)
