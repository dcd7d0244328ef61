"""The program as a package installs it: run from /usr/bin by tests/package/check_packages, which
installs the .deb first and tells the kind it installed."""

from __future__ import annotations

import os

import pytest

from conftest import SETTLE

INSTALLED_KIND = os.environ.get("QUILLET_INSTALLED_PACKAGE")

pytestmark = pytest.mark.skipif(not INSTALLED_KIND, reason="runs on an installed package only")


def test_installed_program_shows_its_window_and_knows_its_package(panel, run_app):
    panel.page("/app/quillet", "<!doctype html><html><head>%(report)s" + SETTLE + """
<script>
settle(window.__KELBO_SHELL__.core.invoke("app.package_kind", {})).then(function (got) {
  report("kind", got);
});
</script></head><body>package</body></html>""")
    app = run_app()
    window = app.wait_window("main", maximized=True)
    assert window.title == "Quillet"
    assert window.icon_sizes == [(16, 16)]
    assert panel.wait_report("kind") == {"ok": True, "value": INSTALLED_KIND}
