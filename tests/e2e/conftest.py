"""End-to-end fixtures: the fake panel on port 443 and the real program, inside the sandbox
(tests/harness/sandbox gives the private network, the test CA, the bus and the display)."""

from __future__ import annotations

import os
import sys
from pathlib import Path

import pytest

HARNESS = Path(__file__).resolve().parents[1] / "harness"
sys.path.insert(0, str(HARNESS))

from fake_panel import FakePanel  # noqa: E402
from quillet_app import QuilletApp  # noqa: E402

PANEL_HOST = "quillet.kelbo.example"
PANEL_ADDRESS = f"https://{PANEL_HOST}/app/quillet?standalone=1&sv=1.0.0.4"

# Settles a promise into a plain record the page can report.
SETTLE = """
<script>
function settle(promise) {
  return Promise.resolve(promise).then(
    function (v) { return {ok: true, value: v === undefined ? "<undefined>" : v}; },
    function (e) { return {ok: false, error: typeof e === "string" ? e : "<" + typeof e + ">" + String(e)}; });
}
</script>
"""


def pytest_collection_modifyitems(config, items):
    if os.environ.get("QUILLET_HARNESS") == "1":
        return
    skip = pytest.mark.skip(reason="needs tests/harness/sandbox (private network, display, bus)")
    for item in items:
        item.add_marker(skip)


@pytest.fixture(scope="session")
def panel_server():
    server = FakePanel(Path(os.environ["QUILLET_TEST_CERTS"]), port=443).start()
    yield server
    server.stop()


@pytest.fixture
def panel(panel_server):
    panel_server.reset()
    return panel_server


@pytest.fixture
def run_app(tmp_path):
    """Starts the program with the given arguments and environment; stops every copy at the end."""
    started: list[QuilletApp] = []

    def start(*args: str, env: dict[str, str] | None = None, home: Path | None = None) -> QuilletApp:
        app = QuilletApp(home or tmp_path / f"home{len(started)}", list(args), env).start()
        started.append(app)
        return app

    yield start
    for app in started:
        app.stop()
