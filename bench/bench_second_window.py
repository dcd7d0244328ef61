"""The memory a second window adds against the memory of the whole shell with its first window.

Run inside tests/harness/sandbox (build-release/bench/bench_second_window does). Each run starts
the shell on the fake panel's page with fresh HOME and XDG folders and reads the proportional
set size (/proc/PID/smaps_rollup) of the program and all its descendants (the web engine's
processes) once the page has loaded. The page then opens a `kelbo-battle-1` window on the same
page through kelbo_open_window, and the reading is taken again once that page has loaded. Prints
the medians of the first window's PSS, of what the second added, and of the ratio of the two.
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "harness"))
from bench_startup import PANEL_ADDRESS, descendants, pss_kib  # noqa: E402
from fake_panel import FakePanel  # noqa: E402

# The main window waits for /go/<run> and then opens the second window on the same page; the
# second window only reports its load.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Panel</title>%(report)s
</head><body style="margin:0;background:#2b3a67;color:#fff;font:32px sans-serif">
<div style="padding:40px">Fake panel</div>
<script>
var query = new URLSearchParams(location.search);
function wait_for_go() {
  fetch("/go/" + query.get("run"), {cache: "no-store"}).then(function (r) {
    if (r.status !== 200) return setTimeout(wait_for_go, 100);
    var second = location.href + "&second=1";
    return window.__KELBO_SHELL__.core.invoke("kelbo_open_window",
        {url: second, label: "kelbo-battle-1"}).then(
      function () { report("opened", {}); },
      function (e) { report("open-failed", {error: String(e)}); });
  }, function () { setTimeout(wait_for_go, 200); });
}
addEventListener("load", function () {
  if (query.get("second")) return report("loaded-second", {});
  report("loaded", {}).then(wait_for_go);
});
</script>
</body></html>"""


def stop(process: subprocess.Popen) -> None:
    os.killpg(process.pid, signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=10)
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def one_run(panel: FakePanel, shell: str, run: int, settle: float,
            timeout: float) -> tuple[int, int]:
    """The PSS in KiB with one window, and with two."""
    with tempfile.TemporaryDirectory(prefix="bench-second-window-") as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
                   XDG_CONFIG_HOME=f"{home}/config", NO_AT_BRIDGE="1",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1")
        seen = len(panel.reports)
        process = subprocess.Popen([shell, f"{PANEL_ADDRESS}&run={run}"], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            panel.wait_report("loaded", timeout=timeout, after=seen)
            time.sleep(settle)
            one = pss_kib(descendants(process.pid))
            panel.page(f"/go/{run}", "go", content_type="text/plain")
            panel.wait_report("opened", timeout=timeout, after=seen)
            panel.wait_report("loaded-second", timeout=timeout, after=seen)
            time.sleep(settle)
            two = pss_kib(descendants(process.pid))
        finally:
            stop(process)
        return one, two


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between a load and its memory reading")
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    if os.environ.get("QUILLET_HARNESS") != "1":
        parser.error("run inside tests/harness/sandbox")

    panel = FakePanel(Path(os.environ["QUILLET_TEST_CERTS"]), port=443).start()
    panel.page("/app/quillet", PAGE)
    runs: list[tuple[int, int]] = []
    try:
        one_run(panel, args.shell, 0, 0, args.timeout)  # warms the page cache of the libraries
        for run in range(1, args.runs + 1):
            runs.append(one_run(panel, args.shell, run, args.settle, args.timeout))
    finally:
        panel.stop()

    first = statistics.median(one for one, _ in runs) / 1024
    added = statistics.median(two - one for one, two in runs) / 1024
    ratio = statistics.median((two - one) / one for one, two in runs)
    print(f"second window, median of {args.runs} runs: PSS with the web engine's processes "
          f"{args.settle:g} s after each load")
    print(f"{'first window (whole shell)':28} {first:8.1f} MiB")
    print(f"{'added by the second window':28} {added:8.1f} MiB")
    print(f"{'ratio added / first':28} {ratio:8.2f}")
    print(json.dumps({"first_pss_mib": first, "added_pss_mib": added, "ratio": ratio,
                      "runs_kib": runs}))
    return 0


if __name__ == "__main__":
    sys.exit(main())
