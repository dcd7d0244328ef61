"""The two command-line switches as an installer or a script uses them: no display, one line,
an exit code, and the shared record and marker as a peer shell then finds them."""

from __future__ import annotations

import json
import os
import time

import pytest

from conftest import PANEL_ADDRESS
from signin_fixtures import (record_text, run_switch, signin_dir, vault, vault_read,  # noqa: F401
                             vault_store, NO_BUS)

STATE_IN = "shared sign-in: signed in\n"
STATE_OUT = "shared sign-in: signed out\n"


@pytest.mark.parametrize("args, stored, expected", [
    (["--kelbo-signin-state"], record_text(), STATE_IN),
    (["--kelbo-signin-state"], None, STATE_OUT),
    (["--kelbo-signin-state"], record_text(v=2), STATE_OUT),
    # The state switch wins in either order, and signs nothing out.
    (["--kelbo-signout", "--kelbo-signin-state"], record_text(), STATE_IN),
    (["--kelbo-signin-state", "x", "--kelbo-signout"], record_text(), STATE_IN),
])
def test_the_state_switch_reports_without_changing_anything(vault, signin_dir, args, stored,
                                                            expected):
    if stored:
        vault_store(stored)
    # The on/off switch is not looked at.
    done = run_switch(*args, env=signin_dir.env | {"KELBO_SHARED_SIGNIN": "0"})
    assert (done.returncode, done.stdout, done.stderr) == (0, expected, "")
    assert vault_read() == stored
    assert not signin_dir.marker.exists() and not signin_dir.lock.exists()


def test_signout_removes_the_record_and_raises_the_marker_each_time(vault, signin_dir):
    vault_store(record_text())
    # A start address beside the switch is ignored; the switch ignores the on/off switch too.
    env = signin_dir.env | {"KELBO_SHARED_SIGNIN": "0"}
    first = run_switch(PANEL_ADDRESS, "--kelbo-signout", env=env)
    assert (first.returncode, first.stdout, first.stderr) == (
        0, "shared sign-in: signed out (record removed)\n", "")
    assert vault_read() is None
    marker = signin_dir.read_marker()
    assert marker and abs(marker - time.time() * 1000) < 60_000
    assert not signin_dir.lock.exists()

    again = run_switch("--kelbo-signout", env=env)
    assert (again.returncode, again.stdout) == (0, "shared sign-in: signed out (no record)\n")
    assert signin_dir.read_marker() > marker


def test_signout_while_another_process_holds_the_lock_is_busy_after_about_3_s(vault, signin_dir):
    vault_store(record_text())
    signin_dir.hold_lock()
    started = time.monotonic()
    done = run_switch("--kelbo-signout", env=signin_dir.env)
    elapsed = time.monotonic() - started
    assert (done.returncode, done.stdout, done.stderr) == (
        2, "", "shared sign-in: sign-out failed (busy)\n")
    assert 2.9 <= elapsed < 6
    assert vault_read() == record_text()
    assert not signin_dir.marker.exists()


def test_a_missing_secret_service_reads_as_signed_out_and_fails_the_signout(signin_dir):
    env = signin_dir.env | {"DBUS_SESSION_BUS_ADDRESS": NO_BUS}
    state = run_switch("--kelbo-signin-state", env=env)
    assert (state.returncode, state.stdout) == (0, STATE_OUT)
    out = run_switch("--kelbo-signout", env=env)
    assert (out.returncode, out.stdout, out.stderr) == (
        2, "", "shared sign-in: sign-out failed (no-vault)\n")
    assert not signin_dir.marker.exists()


@pytest.mark.parametrize("switch", ["--kelbo-signin-state", "--kelbo-signout"])
def test_a_closed_standard_output_does_not_kill_the_switch(vault, signin_dir, switch):
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        done = run_switch(switch, env=signin_dir.env, stdout=write_end, capture_output=False,
                          stderr=None, text=False)
    finally:
        os.close(write_end)
    assert done.returncode == 0  # not -SIGPIPE


@pytest.mark.parametrize("not_a_switch", ["--KELBO-SIGNOUT", "--kelbo-signout=1",
                                          "--kelbo-signin-state=yes", " --kelbo-signout"])
def test_near_misses_are_no_switches_and_the_shell_starts(vault, signin_dir, run_app, panel,
                                                          not_a_switch):
    vault_store(record_text())
    app = run_app(not_a_switch, env=signin_dir.env | {"KELBO_SHARED_SIGNIN": "0"})
    app.wait_window("main")
    # Not a URL either, so the window opens the panel address.
    assert panel.wait_report("boot")["panel_url"] == PANEL_ADDRESS
    assert vault_read() == record_text()
