"""Fixtures of the admission tests: pages over plain HTTP (the panel host on port 80, a local
server on localhost), a second HTTPS panel on another port, and a slow panel page."""

from __future__ import annotations

import os
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import pytest

from fake_panel import FakePanel


class PlainPages:
    """Serves fixed pages over plain HTTP on 127.0.0.1:`port`, for any host."""

    def __init__(self, port: int, report_script: str):
        self.port = port
        self._report = report_script
        self._pages: dict[str, bytes] = {}
        pages = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_args):
                pass

            def do_GET(self):
                body = pages._pages.get(self.path.split("?")[0])
                status = 200 if body is not None else 404
                body = body if body is not None else b"not found"
                self.send_response(status)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        self._server = Server(("127.0.0.1", port), Handler)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def page(self, path: str, html: str) -> None:
        self._pages[path] = html.replace("%(report)s", self._report).encode()

    def stop(self) -> None:
        self._server.shutdown()
        self._server.server_close()


def servers_by_port(make):
    """Yields a starter of servers by port, made by `make`; stops every one it started after."""
    started = []

    def start(port: int):
        server = make(port)
        started.append(server)
        return server

    yield start
    for server in started:
        server.stop()


@pytest.fixture
def plain_pages(panel):
    """Starts plain HTTP page servers by port; stops them at the end."""
    yield from servers_by_port(lambda port: PlainPages(port, panel.report_script()))


@pytest.fixture
def second_panel(panel):
    """The fake panel's pages on another HTTPS port (its pages report to the main fake panel)."""
    yield from servers_by_port(
        lambda port: FakePanel(Path(os.environ["QUILLET_TEST_CERTS"]), port=port).start())


@pytest.fixture
def slow_path(panel, monkeypatch):
    """Makes the fake panel answer one path only after `delay` seconds."""

    def make_slow(path: str, delay: float) -> None:
        find = panel._find

        def slow_find(host, requested):
            if requested == path:
                time.sleep(delay)
            return find(host, requested)

        monkeypatch.setattr(panel, "_find", slow_find)

    return make_slow
