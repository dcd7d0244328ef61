"""Start-up as a user sees it: the main window on the panel, what its page is told, and the
invoke bridge's first answers."""

from __future__ import annotations

import os
import re
import resource
import shutil
import signal
import subprocess
from pathlib import Path

import pytest

from conftest import PANEL_ADDRESS, PANEL_HOST, SETTLE
from quillet_app import QuilletApp, program_path, unique_colours


def page(script: str, body: str = "") -> str:
    return ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE +
            "<script>" + script + "</script></head><body style='background:#234;color:#fff'>"
            "<h1>test page</h1>" + body + "</body></html>")


def test_main_window_opens_maximized_on_the_panel(panel, run_app, tmp_path):
    app = run_app()
    window = app.wait_window("main", maximized=True)
    assert window.title == "Quillet"
    assert window.icon_sizes == [(16, 16)]
    boot = panel.wait_report("boot")
    assert boot["href"] == PANEL_ADDRESS
    assert boot["panel_url"] == PANEL_ADDRESS
    assert boot["boot_lang"] == ""
    assert boot["has_invoke"] == "function"
    [request] = [r for r in panel.requests if r.path.startswith("/app/quillet")]
    assert request.host == PANEL_HOST and request.path == PANEL_ADDRESS.split(PANEL_HOST)[1]

    shot = app.wait_painted(window, tmp_path / "main.png")
    if os.environ.get("QUILLET_SCREENSHOT_DIR"):
        shutil.copy(shot, Path(os.environ["QUILLET_SCREENSHOT_DIR"]) / "main-window.png")
    assert unique_colours(shot) > 2, "the window shows a blank picture"


def test_persian_ui_language_gives_the_persian_title(panel, run_app):
    app = run_app(env={"LC_ALL": "", "LC_MESSAGES": "fa_IR.UTF-8", "LANG": "en_US.UTF-8"})
    assert app.wait_window("main").title == "کویلت"


def test_page_sees_the_start_address_exactly_as_typed(panel, run_app):
    typed = f'https://{PANEL_HOST}/app/quillet?q="\\\u00a0x'
    app = run_app(typed)
    app.wait_window("main")
    boot = panel.wait_report("boot")
    assert boot["panel_url"] == typed
    assert boot["href"].startswith(f"https://{PANEL_HOST}/app/quillet?q=")


def test_boot_language_comes_from_the_installer_language(panel, run_app, tmp_path):
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    reg = bin_dir / "reg"
    reg.write_text("#!/bin/sh\n"
                   "[ \"$1 $3 $4\" = 'query /v Installer Language' ] || exit 1\n"
                   "printf '\\r\\nHKEY_CURRENT_USER\\\\Software\\\\kelbo\\\\Kelbo-quillet\\r\\n'\n"
                   "printf '    Installer Language    REG_SZ    1065\\r\\n\\r\\n'\n")
    reg.chmod(0o755)
    app = run_app(env={"PATH": f"{bin_dir}:{os.environ['PATH']}"})
    app.wait_window("main")
    assert panel.wait_report("boot")["boot_lang"] == "fa"


def test_another_host_on_the_command_line_falls_back_to_the_panel(panel, run_app):
    app = run_app("https://evil.example/app/quillet", "ignored")
    app.wait_window("main")
    assert panel.wait_report("boot")["panel_url"] == PANEL_ADDRESS
    assert all(r.host == PANEL_HOST for r in panel.requests)


def test_upper_case_scheme_opens_the_embedded_page(panel, run_app):
    app = run_app(f"HTTPS://{PANEL_HOST}/app/quillet")
    app.wait_window("main")
    # The embedded placeholder is shown instead; nothing reaches the panel.
    try:
        panel.wait_report("boot", timeout=3)
        raise AssertionError("the panel page was loaded")
    except TimeoutError:
        pass
    assert panel.requests == []


def test_invoke_exists_before_page_scripts_and_answers_through_admission(panel, run_app):
    panel.page("/app/quillet", page("""
      var atStart = typeof (window.__KELBO_SHELL__ && window.__KELBO_SHELL__.core.invoke);
      (async function () {
        var invoke = window.__KELBO_SHELL__.core.invoke;
        report("invoke", {
          at_start: atStart,
          unknown: await settle(invoke("no_such_command", {})),
          granted_unknown: await settle(invoke("tavi_devtools")),
          bytes: await settle(invoke("tavi_devtools", new Uint8Array([1, 2, 3]))),
          unserializable: await settle(invoke("tavi_devtools", {big: 1n})),
        });
      })();
    """))
    app = run_app()
    app.wait_window("main")
    got = panel.wait_report("invoke")
    assert got["at_start"] == "function"
    assert got["unknown"] == {"ok": False, "error": "Command no_such_command not allowed by ACL"}
    assert got["granted_unknown"] == {"ok": False, "error": "Command tavi_devtools not found"}
    assert got["bytes"] == {"ok": False, "error": "Command tavi_devtools not found"}
    assert got["unserializable"]["ok"] is False


def test_frames_get_no_initialization_script_and_cannot_call(panel, run_app):
    frame = page("""
      var handler = window.webkit && window.webkit.messageHandlers.kelboShell;
      (async function () {
        report("frame-" + location.hostname, {
          shell: typeof window.__KELBO_SHELL__,
          panel_url: typeof window.__KL_PANEL_URL,
          boot_lang: typeof window.__KL_BOOT_LANG,
          call: handler ? await settle(handler.postMessage(JSON.stringify({cmd: "tavi_devtools"})))
                        : "no handler",
        });
      })();
    """)
    panel.page("/frame", frame, host="evil.example")
    panel.page("/app/quillet/frame", frame)
    panel.page("/app/quillet", page("report('top', {shell: typeof window.__KELBO_SHELL__});",
                                    "<iframe src='https://evil.example/frame'></iframe>"
                                    "<iframe src='/app/quillet/frame'></iframe>"))
    app = run_app()
    app.wait_window("main")
    assert panel.wait_report("top") == {"shell": "object"}
    for host in ("evil.example", PANEL_HOST):
        got = panel.wait_report(f"frame-{host}")
        assert got["shell"] == "undefined", host
        assert got["panel_url"] == "undefined", host
        assert got["boot_lang"] == "undefined", host
        assert got["call"] in ("no handler", {"ok": True, "value": "<undefined>"}), host


def test_a_second_copy_is_a_process_of_its_own_with_its_own_window(panel, run_app, tmp_path):
    home = tmp_path / "shared-home"
    first = run_app(home=home)
    first.wait_window("main")
    second = run_app(home=home)
    second.wait_window("main")
    assert first.process.poll() is None and second.process.poll() is None
    # One browsing-data folder for both, named by the application identifier.
    assert (home / ".local/share/example.kelbo.desktop.quillet").is_dir()


def test_cookies_outlive_the_process(panel, run_app, tmp_path):
    panel.page("/app/quillet", page("""
      var had = document.cookie;
      document.cookie = "session=kept; Max-Age=3600; Secure; SameSite=Lax";
      report("cookie", {had: had});
    """))
    home = tmp_path / "home"
    first = run_app(home=home)
    first.wait_window("main")
    assert panel.wait_report("cookie") == {"had": ""}
    first.stop()
    seen = len(panel.reports)
    second = run_app(home=home)
    second.wait_window("main")
    assert panel.wait_report("cookie", after=seen) == {"had": "session=kept"}


def test_browsing_data_is_closed_to_other_users(panel, run_app, tmp_path):
    panel.page("/app/quillet", page("""
      document.cookie = "session=secret; Max-Age=3600; Secure; SameSite=Lax";
      localStorage.setItem("token", "secret");
      report("stored", {});
    """))
    home = tmp_path / "home"
    data = home / ".local/share/example.kelbo.desktop.quillet"
    cache = home / ".cache/example.kelbo.desktop.quillet"
    # An earlier run under a 022 umask left the cache folder open.
    cache.mkdir(parents=True)
    cache.chmod(0o755)
    old = os.umask(0o022)
    try:
        app = run_app(home=home)
    finally:
        os.umask(old)
    app.wait_window("main")
    panel.wait_report("stored")
    app.stop()
    for folder in (home / ".local", home / ".local/share", data, cache):
        assert folder.stat().st_mode & 0o777 == 0o700, folder
    assert (data / "cookies.sqlite").is_file()
    # Whatever the engine writes below, others cannot reach it through these folders.
    assert any(data.rglob("*localstorage*")) or any(data.rglob("*.sqlite3"))


def test_without_a_display_the_program_stops_at_once_with_its_message(panel, run_app):
    app = run_app(env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
    assert app.wait_exit() == -signal.SIGABRT
    assert "error while running kelbo desktop shell: " in app.stderr()
    assert panel.requests == []


def test_a_run_time_without_threads_is_the_shell_s_fatal_stop(panel, tmp_path):
    """In a pids control group that leaves room for the threads of start-up but not for the run
    time's, the program stops with the shell's own message, not an uncaught exception."""
    pids = Path("/sys/fs/cgroup/pids")
    if not os.access(pids, os.W_OK):
        pytest.skip("needs a writable pids control group")
    group = pids / f"quillet-e2e-{os.getpid()}"
    group.mkdir()
    try:
        (group / "pids.max").write_text("5")
        home = tmp_path / "home"
        home.mkdir()
        process = subprocess.run(
            [str(program_path())], env=QuilletApp(home).environment(), stdin=subprocess.DEVNULL,
            capture_output=True, timeout=20,
            preexec_fn=lambda: (resource.setrlimit(resource.RLIMIT_CORE, (0, 0)),
                                (group / "cgroup.procs").write_text(str(os.getpid()))))
    finally:
        group.rmdir()
    stderr = process.stderr.decode(errors="replace")
    assert process.returncode == -signal.SIGABRT, stderr
    assert "error while running kelbo desktop shell: Resource temporarily unavailable" in stderr
    assert "terminate called" not in stderr
    assert panel.requests == []
