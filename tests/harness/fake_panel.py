"""The maker's web panel, faked: HTTPS for the panel host and the other maker hosts.

Tests give it pages (by host and path, or by path for every host); the pages call commands and
send what they got back with `report(name, value)`, a POST to /__report/<name>. Every request is
recorded. Runs in the test process (a thread) or on its own:

    /usr/bin/python3 tests/harness/fake_panel.py --port 443

Standard library only, so it runs under Debian's /usr/bin/python3 without anything installed.
"""

from __future__ import annotations

import argparse
import json
import os
import socket
import ssl
import threading
import time
from dataclasses import dataclass, field
from http.server import ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

import fake_web_service

REPORT_PREFIX = "/__report/"

# A page's helper: posts one report to the panel host. A text body is a "simple" request, so a
# page of another origin (an iframe) can report too, without CORS.
REPORT_SCRIPT = """
<script>
window.report = function (name, value) {
  var body;
  try { body = JSON.stringify(value === undefined ? {undefined: true} : value); }
  catch (e) { body = JSON.stringify({unserializable: String(e)}); }
  var url = "https://%(host)s/__report/" + encodeURIComponent(name);
  // A beacon outlives a navigation of the page, which cancels the page's fetches.
  if (navigator.sendBeacon && navigator.sendBeacon(url, body)) return Promise.resolve();
  return fetch(url, {method: "POST", mode: "no-cors", body: body,
                     headers: {"Content-Type": "text/plain"}});
};
</script>
"""

DEFAULT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Panel</title>%(report)s
<script>
report("boot", {
  panel_url: window.__KL_PANEL_URL,
  boot_lang: window.__KL_BOOT_LANG,
  has_invoke: typeof (window.__KELBO_SHELL__ && window.__KELBO_SHELL__.core.invoke),
  href: location.href,
});
</script></head>
<body style="margin:0;background:#2b3a67;color:#fff;font:32px sans-serif">
<div style="padding:40px">Fake panel</div></body></html>
"""


@dataclass
class Request:
    method: str
    host: str
    path: str
    headers: dict[str, str]
    body: bytes
    at: float = field(default_factory=time.monotonic)


class FakePanel:
    def __init__(self, certs: Path, port: int = 443, report_host: str = "quillet.kelbo.example",
                 identity: str = "server"):
        """`identity` names the certificate and key in `certs` that it serves."""
        self.certs = Path(certs)
        self.identity = identity
        self.port = port
        self.report_host = report_host
        self.requests: list[Request] = []
        self.reports: list[tuple[str, object]] = []
        self._pages: dict[str, tuple[int, str, bytes]] = {}
        self._lock = threading.Condition()
        self._server: ThreadingHTTPServer | None = None
        self._thread: threading.Thread | None = None
        # The maker's web service shares the panel host: with one attached, its paths are
        # answered as tests/harness/fake_web_service.py answers them.
        self.web_service: fake_web_service.State | None = None

    def reset(self) -> None:
        """Forgets the pages, requests and reports of the previous test, and the web service."""
        with self._lock:
            self._pages.clear()
            self.requests.clear()
            self.reports.clear()
            self.web_service = None

    def attach_web_service(self, log_path: Path, control_path: Path) -> None:
        """Answers /api/ on every host as the fake web service does, with its control file and
        record of requests."""
        self.web_service = fake_web_service.State(str(log_path), str(control_path))

    # -- pages -------------------------------------------------------------------------------
    def page(self, path: str, html: str, host: str | None = None, status: int = 200,
             content_type: str = "text/html; charset=utf-8",
             headers: dict[str, str] | None = None) -> None:
        """Serves `html` at `path` (for `host` only, when given), with any further response
        `headers`. `%(report)s` in the text becomes the report helper."""
        body = html.replace("%(report)s", self.report_script()).encode()
        with self._lock:
            self._pages[self._key(host, path)] = (status, content_type, body, dict(headers or {}))

    def report_script(self) -> str:
        return REPORT_SCRIPT % {"host": self.report_host}

    @staticmethod
    def _key(host: str | None, path: str) -> str:
        return f"{host.lower()}{path}" if host else path

    def _find(self, host: str, path: str):
        with self._lock:
            return self._pages.get(self._key(host, path)) or self._pages.get(path)

    # -- what came in ------------------------------------------------------------------------
    def wait_report(self, name: str, timeout: float = 20.0, after: int = 0):
        """The value of the first report called `name` (from index `after` on); raises
        TimeoutError when none comes in time."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for got_name, value in self.reports[after:]:
                    if got_name == name:
                        return value
                left = deadline - time.monotonic()
                if left <= 0:
                    names = [n for n, _ in self.reports]
                    raise TimeoutError(f"no report {name!r} within {timeout} s (got {names})")
                self._lock.wait(left)

    def reports_named(self, name: str) -> list[object]:
        with self._lock:
            return [v for n, v in self.reports if n == name]

    def requests_for(self, path_prefix: str) -> list[Request]:
        with self._lock:
            return [r for r in self.requests if r.path.startswith(path_prefix)]

    # -- life --------------------------------------------------------------------------------
    def start(self) -> "FakePanel":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certs / f"{self.identity}.pem",
                                self.certs / f"{self.identity}.key")
        panel = self

        class Handler(fake_web_service.Handler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_args):  # the record below is the log
                pass

            def _handle(self):
                service = panel.web_service
                if service is not None and urlsplit(self.path).path.startswith("/api/"):
                    self.server.state = service
                    return self.handle_any()
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                host = (self.headers.get("Host") or "").split(":")[0].lower()
                path = urlsplit(self.path).path
                with panel._lock:
                    panel.requests.append(
                        Request(self.command, host, self.path, dict(self.headers), body))
                    panel._lock.notify_all()
                if path.startswith(REPORT_PREFIX) and self.command == "POST":
                    name = path[len(REPORT_PREFIX):]
                    try:
                        value = json.loads(body.decode("utf-8"))
                    except (UnicodeDecodeError, json.JSONDecodeError):
                        value = {"raw": body.decode("utf-8", "replace")}
                    with panel._lock:
                        panel.reports.append((name, value))
                        panel._lock.notify_all()
                    return self._send(204, "text/plain", b"")
                found = panel._find(host, path)
                if found is None:
                    if path in ("/app/quillet", "/app/quillet/"):
                        found = (200, "text/html; charset=utf-8",
                                 DEFAULT_PAGE.replace("%(report)s", panel.report_script()).encode(),
                                 {})
                    else:
                        return self._send(404, "text/plain", b"not found")
                status, content_type, data, headers = found
                self._send(status, content_type, data if self.command != "HEAD" else b"", headers)

            def _send(self, status, content_type, data, headers=None):
                self.send_response(status)
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                if data:
                    self.wfile.write(data)

            do_GET = do_POST = do_HEAD = _handle

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def get_request(self):
                sock, address = super().get_request()
                sock.settimeout(30)
                # A reply goes out in several writes (headers, then body); without this, Nagle's
                # wait for the client's delayed acknowledgement adds about 40 ms to each.
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

            def handle_error(self, request, client_address):
                pass  # a page that goes away mid-request is not a failure of the panel

        self._server = Server(("127.0.0.1", self.port), Handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self) -> None:
        if self._server is not None:
            self._server.shutdown()
            self._server.server_close()
            self._server = None


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--certs", default=os.environ.get("QUILLET_TEST_CERTS"))
    args = parser.parse_args()
    if not args.certs:
        parser.error("no certificates: pass --certs or run inside tests/harness/sandbox")
    panel = FakePanel(Path(args.certs), args.port).start()
    print(f"fake panel on port {args.port}", flush=True)
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        panel.stop()


if __name__ == "__main__":
    main()
