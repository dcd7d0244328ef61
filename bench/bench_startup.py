"""Start-up of the shell against a minimal WebKitGTK program showing the same page.

Run inside tests/harness/sandbox (build-release/bench/bench_startup does). For each run, each
program is started on the fake panel's page with fresh HOME and XDG folders; the time is from
exec to the page's `load` event reaching the fake panel, the memory the proportional set size
(/proc/PID/smaps_rollup) of the program and all its descendants (the web engine's processes)
once the page has loaded. The two programs alternate, so drift in the machine hits both. Prints
the medians and the ratios shell / baseline.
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

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "harness"))
from fake_panel import FakePanel  # noqa: E402

PANEL_ADDRESS = "https://quillet.kelbo.example/app/quillet?standalone=1&sv=1.0.0.4"
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Panel</title>%(report)s
</head><body style="margin:0;background:#2b3a67;color:#fff;font:32px sans-serif">
<div style="padding:40px">Fake panel</div>
<script>addEventListener("load", function () { report("loaded", {}); });</script>
</body></html>"""


def descendants(root: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
                    break
        except OSError:
            pass
    return total


def one_run(panel: FakePanel, argv: list[str], settle: float, timeout: float) -> tuple[float, int]:
    with tempfile.TemporaryDirectory(prefix="bench-startup-") as home:
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
                   XDG_CONFIG_HOME=f"{home}/config", NO_AT_BRIDGE="1",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", WEBKIT_DISABLE_COMPOSITING_MODE="1")
        seen = len(panel.reports)
        start = time.monotonic()
        process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            panel.wait_report("loaded", timeout=timeout, after=seen)
            elapsed = time.monotonic() - start
            time.sleep(settle)
            memory = pss_kib(descendants(process.pid))
        finally:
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
        return elapsed, memory


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--baseline", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds between the load and the memory reading")
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    if os.environ.get("QUILLET_HARNESS") != "1":
        parser.error("run inside tests/harness/sandbox")

    panel = FakePanel(Path(os.environ["QUILLET_TEST_CERTS"]), port=443).start()
    panel.page("/app/quillet", PAGE)
    programs = {"shell": [args.shell], "baseline": [args.baseline, PANEL_ADDRESS]}
    results: dict[str, list[tuple[float, int]]] = {name: [] for name in programs}
    try:
        # One unmeasured start of each warms the page cache of the libraries.
        for argv in programs.values():
            one_run(panel, argv, 0, args.timeout)
        for i in range(args.runs):
            order = list(programs) if i % 2 == 0 else list(reversed(programs))
            for name in order:
                results[name].append(one_run(panel, programs[name], args.settle, args.timeout))
    finally:
        panel.stop()

    summary = {}
    for name, runs in results.items():
        summary[name] = {
            "startup_ms": statistics.median(t for t, _ in runs) * 1000,
            "pss_mib": statistics.median(m for _, m in runs) / 1024,
        }
    summary["ratio"] = {
        "startup": summary["shell"]["startup_ms"] / summary["baseline"]["startup_ms"],
        "pss": summary["shell"]["pss_mib"] / summary["baseline"]["pss_mib"],
    }
    print(f"start-up, median of {args.runs} runs: exec to the first finished load, PSS with "
          f"the web engine's processes {args.settle:g} s after it")
    print(f"{'program':10} {'start-up ms':>12} {'PSS MiB':>10}")
    for name in programs:
        print(f"{name:10} {summary[name]['startup_ms']:12.1f} {summary[name]['pss_mib']:10.1f}")
    print(f"{'ratio':10} {summary['ratio']['startup']:12.2f} {summary['ratio']['pss']:10.2f}")
    print(json.dumps(summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
