"""The shared sign-in's cost to a user: start-up with a record to resume, and the delay before a
sign-out made elsewhere reaches this shell.

Run inside tests/harness/sandbox (build-release/bench/bench_signin does), with the sandbox's
Secret Service and the fake web service answering at once on the panel host.

1. Start-up: exec to the page's `load` event with the shared sign-in on and a record in the
   vault (the first load is the hand-off address, redirected to the panel page), against the
   same start-up with KELBO_SHARED_SIGNIN=0. The two alternate, each with fresh HOME and XDG
   folders. Goal: at most 1.15 times.
2. Sign-out to reload: one running shell; another process runs `--kelbo-signout` at random
   moments, and the time is from the marker's time stamp to the page's next `load` event.
   Baseline, in the same run: the page reloading itself, from its request to the next `load`.
   Goal: median under 1.6 s, none over 2 s.
"""

from __future__ import annotations

import argparse
import json
import os
import random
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
VAULT = ["service", "example.kelbo.desktop.signin", "account", "shared"]
RECORD = json.dumps({"v": 1, "user_id": "bench-user", "refresh_token": "rt-bench-0123456789abcdef",
                     "updated_at": 1700000000000}, separators=(",", ":"))
# Reports its load with the page's clock; with ?selfreload it reloads itself after a while.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Panel</title>%(report)s
</head><body style="margin:0;background:#2b3a67;color:#fff;font:32px sans-serif">
<div style="padding:40px">Fake panel</div>
<script>
addEventListener("load", function () {
  report("loaded", {at: Date.now()});
  if (location.search.indexOf("selfreload") >= 0) {
    setTimeout(function () { report("reloading", {at: Date.now()}); location.reload(); },
               200 + Math.random() * 1300);
  }
});
</script></body></html>"""


def routes() -> dict:
    def ok(body):
        return {"status": 200, "body": json.dumps(body)}
    return {"routes": {
        "/api/auth/refresh": ok({"token": "at-bench", "refreshToken": "rt-bench-0123456789abcdef"}),
        "/api/sso/ticket": ok({"ticket": "tk-bench-0123456789"}),
        "/api/sso/session": {"status": 302, "body": "", "location": PANEL_ADDRESS},
        "/api/auth/logout": ok({}),
    }}


class Shell:
    def __init__(self, program: str, args: list[str], env: dict[str, str]):
        self.home = tempfile.TemporaryDirectory(prefix="bench-signin-")
        home = self.home.name
        full = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
                    XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config",
                    NO_AT_BRIDGE="1", **env)
        self.process = subprocess.Popen([program, *args], env=full, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)

    def stop(self) -> None:
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=10)
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.home.cleanup()


def startup_once(panel: FakePanel, program: str, env: dict[str, str], timeout: float) -> float:
    seen = len(panel.reports)
    start = time.monotonic()
    shell = Shell(program, [], env)
    try:
        panel.wait_report("loaded", timeout=timeout, after=seen)
        return time.monotonic() - start
    finally:
        shell.stop()


def next_load(panel: FakePanel, after: int, timeout: float) -> dict:
    return panel.wait_report("loaded", timeout=timeout, after=after)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--signouts", type=int, default=20)
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args()
    if os.environ.get("QUILLET_HARNESS") != "1":
        parser.error("run inside tests/harness/sandbox")

    work = Path(tempfile.mkdtemp(prefix="bench-signin-work-"))
    log, control = work / "requests.jsonl", work / "control.json"
    control.write_text(json.dumps(routes()))
    signin_dir = work / "signin"
    panel = FakePanel(Path(os.environ["QUILLET_TEST_CERTS"]), port=443).start()
    panel.page("/app/quillet", PAGE)
    subprocess.run(["secret-tool", "store", "--label=bench", *VAULT], input=RECORD.encode(),
                   check=True, timeout=10)
    modes = {"on": {"KELBO_SIGNIN_DIR": str(signin_dir)},
             "off": {"KELBO_SIGNIN_DIR": str(signin_dir), "KELBO_SHARED_SIGNIN": "0"}}
    startup: dict[str, list[float]] = {name: [] for name in modes}
    rng = random.Random(13)
    try:
        panel.attach_web_service(log, control)
        for env in modes.values():  # one unmeasured start of each warms the caches
            startup_once(panel, args.shell, env, args.timeout)
        for i in range(args.runs):
            order = list(modes) if i % 2 == 0 else list(reversed(modes))
            for name in order:
                startup[name].append(startup_once(panel, args.shell, modes[name], args.timeout))
        handoffs = sum(1 for line in log.read_text().splitlines()
                       if json.loads(line)["path"].startswith("/api/sso/session"))

        # Sign-out to reload, in one watching shell.
        watched = Shell(args.shell, [], modes["on"])
        signout_ms = []
        try:
            next_load(panel, len(panel.reports), args.timeout)
            for _ in range(args.signouts):
                time.sleep(rng.uniform(0.2, 1.7))
                seen = len(panel.reports)
                env = dict(os.environ, KELBO_SIGNIN_DIR=str(signin_dir))
                env.pop("DISPLAY", None)
                subprocess.run([args.shell, "--kelbo-signout"], env=env, check=True, timeout=30,
                               stdout=subprocess.DEVNULL)
                marker = int((signin_dir / "signed-out-at").read_text().strip())
                signout_ms.append(next_load(panel, seen, args.timeout)["at"] - marker)
        finally:
            watched.stop()

        # Baseline: the page reloading itself in a shell that does not watch.
        baseline = Shell(args.shell, [PANEL_ADDRESS + "&selfreload"], modes["off"])
        reload_ms = []
        try:
            next_load(panel, len(panel.reports), args.timeout)
            for _ in range(args.signouts):
                seen = len(panel.reports)
                asked = panel.wait_report("reloading", timeout=args.timeout, after=seen)
                reload_ms.append(next_load(panel, seen, args.timeout)["at"] - asked["at"])
        finally:
            baseline.stop()
    finally:
        panel.stop()
        subprocess.run(["secret-tool", "clear", *VAULT], timeout=10)

    on_ms = statistics.median(startup["on"]) * 1000
    off_ms = statistics.median(startup["off"]) * 1000
    summary = {
        "startup_on_ms": on_ms, "startup_off_ms": off_ms, "startup_ratio": on_ms / off_ms,
        "handoffs": handoffs,
        "signout_median_ms": statistics.median(signout_ms), "signout_max_ms": max(signout_ms),
        "reload_median_ms": statistics.median(reload_ms), "reload_max_ms": max(reload_ms),
    }
    summary["signout_ratio"] = summary["signout_median_ms"] / summary["reload_median_ms"]
    print(f"start-up, median of {args.runs} runs, exec to the first finished load:")
    print(f"  shared sign-in on, record resumed  {on_ms:8.1f} ms   ({handoffs} hand-offs)")
    print(f"  shared sign-in off                 {off_ms:8.1f} ms")
    print(f"  ratio                              {summary['startup_ratio']:8.2f}   (goal <= 1.15)")
    print(f"sign-out elsewhere to reload, {args.signouts} sign-outs:")
    print(f"  median {summary['signout_median_ms']:7.0f} ms, max {summary['signout_max_ms']:6.0f} ms"
          "   (goal: median < 1600, max < 2000)")
    print(f"  baseline, the page reloading itself: median {summary['reload_median_ms']:5.0f} ms, "
          f"max {summary['reload_max_ms']:5.0f} ms; ratio {summary['signout_ratio']:.2f}")
    print(json.dumps(summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
