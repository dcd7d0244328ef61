"""The installer updater from the real panel page: the page streams an installer in chunks,
hears the progress through its event listener, and has the shell start it and end itself."""

from __future__ import annotations

import hashlib
import json
import os
import subprocess
import time
from pathlib import Path

from conftest import SETTLE

CHUNKS = 64
CHUNK_BYTES = 3 * 4096

UPDATE = ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + """
<script>
var shell = window.__KELBO_SHELL__;
var invoke = shell.core.invoke;
var progress = [];
var CHUNKS = %(chunks)d, CHUNK_BYTES = %(chunk_bytes)d;
function chunkText(i) {
  var text = "";
  for (var k = 0; k < CHUNK_BYTES; k++) text += String.fromCharCode((i * 7 + k * 13) & 255);
  return btoa(text);
}
var answers = {chunks: []};
shell.event.listen("kelbo://update-progress", function (e) { progress.push(e.payload); })
  .then(function () {
    return invoke("kelbo_update_begin", {filename: "../quillet (new).deb", total: CHUNKS * CHUNK_BYTES});
  })
  .then(function (path) {
    answers.begin = path;
    var sent = Promise.resolve();
    for (var i = 0; i < CHUNKS; i++) {
      (function (i) {
        sent = sent.then(function () { return invoke("kelbo_update_chunk", {data: chunkText(i)}); })
                   .then(function (received) { answers.chunks.push(received); });
      })(i);
    }
    return sent;
  })
  .then(function () { return settle(invoke("kelbo_update_install")); })
  .then(function (install) {
    answers.install = install;
    answers.progress = progress;
    return report("update", answers);
  }, function (e) { return report("update", {failed: String(e)}); });
</script></head><body></body></html>""").replace("%(chunks)d", str(CHUNKS)).replace(
    "%(chunk_bytes)d", str(CHUNK_BYTES))


def expected_bytes() -> bytes:
    return b"".join(bytes(((i * 7 + k * 13) & 255) for k in range(CHUNK_BYTES))
                    for i in range(CHUNKS))


def stand_in(bin_dir: Path, name: str, record: Path) -> None:
    bin_dir.mkdir(parents=True, exist_ok=True)
    script = bin_dir / name
    script.write_text('#!/bin/sh\nprintf \'%s\\n\' "$@" > "' + str(record) + '.tmp"\n'
                      'sha256sum "$1" >> "' + str(record) + '.tmp"\n'
                      'mv "' + str(record) + '.tmp" "' + str(record) + '"\n')
    script.chmod(0o755)


def test_the_panel_page_streams_an_installer_and_the_shell_starts_it(panel, run_app, tmp_path):
    record = tmp_path / "xdg-open.args"
    stand_in(tmp_path / "bin", "xdg-open", record)
    tmp = tmp_path / "tmp"
    tmp.mkdir()
    panel.page("/app/quillet", UPDATE)
    app = run_app(env={"TMPDIR": str(tmp),
                       "PATH": f"{tmp_path / 'bin'}:{os.environ['PATH']}"})
    got = panel.wait_report("update", timeout=60)
    installer = tmp / "kelbo-update" / "quilletnew.deb"
    total = CHUNKS * CHUNK_BYTES
    assert got["begin"] == str(installer)
    assert got["chunks"] == [(i + 1) * CHUNK_BYTES for i in range(CHUNKS)]
    assert got["install"] == {"ok": True, "value": str(installer)}
    # Every chunk's event reached the listener, in order, before the install's answer.
    assert got["progress"] == [
        {"received": (i + 1) * CHUNK_BYTES, "total": total,
         "percent": int((i + 1) * 100 / CHUNKS + 0.5)} for i in range(CHUNKS)]

    assert app.wait_exit(timeout=10) == 0
    deadline = time.monotonic() + 10
    while not record.exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    lines = record.read_text().splitlines()
    assert lines[0] == str(installer)
    assert lines[1].split()[0] == hashlib.sha256(expected_bytes()).hexdigest()
    assert installer.stat().st_mode & 0o777 == 0o600
    assert (tmp / "kelbo-update").stat().st_mode & 0o777 == 0o700


FILL = ("<!doctype html><html><head><meta charset='utf-8'>%(report)s" + SETTLE + """
<script>
var invoke = window.__KELBO_SHELL__.core.invoke;
var chunk = btoa("x".repeat(30000));
var answers = [];
invoke("kelbo_update_begin", {filename: "big.AppImage"}).then(function () {
  var sent = Promise.resolve();
  for (var i = 0; i < 6; i++) {
    sent = sent.then(function () { return settle(invoke("kelbo_update_chunk", {data: chunk})); })
               .then(function (r) { answers.push(r); });
  }
  return sent;
}).then(function () { return settle(invoke("kelbo_update_install")); })
  .then(function (install) { report("fill", {chunks: answers, install: install}); });
</script></head><body></body></html>""")


def test_a_full_disk_leaves_the_file_at_what_was_received(panel, run_app, tmp_path):
    # The sandbox has a mount namespace of its own: the small file system is seen by no one else.
    disk = tmp_path / "disk"
    disk.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=100k,mode=1777", "tmpfs", str(disk)],
                   check=True)
    try:
        panel.page("/app/quillet", FILL)
        run_app(env={"TMPDIR": str(disk)})
        got = panel.wait_report("fill", timeout=40)
        oks = [r["value"] for r in got["chunks"] if r["ok"]]
        errors = [r["error"] for r in got["chunks"] if not r["ok"]]
        assert oks == [30000 * (i + 1) for i in range(len(oks))] and 0 < len(oks) < 6
        assert set(errors) == {"No space left on device (os error 28)"}
        installer = disk / "kelbo-update" / "big.AppImage"
        assert installer.stat().st_size == oks[-1]
        # Nothing but the download folder and its one file was written.
        assert sorted(str(p.relative_to(disk)) for p in disk.rglob("*")) == [
            "kelbo-update", "kelbo-update/big.AppImage"]
        assert got["install"] == {"ok": True, "value": str(installer)} or \
            got["install"]["error"].startswith("Failed to start installer: ")
    finally:
        subprocess.run(["umount", "-l", str(disk)], check=False)
