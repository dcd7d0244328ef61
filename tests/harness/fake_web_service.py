#!/usr/bin/python3
"""A stand-in for the maker's web service over HTTPS, for the shared sign-in tests.

It records every request as one JSON line (method, path, headers, body, and how many requests
to the locked paths were in flight when it arrived) and answers as a control file says. The
control file is read afresh for every request, so a test changes the answers by rewriting it:

    {"routes": {"/api/sso/ticket": {"status": 200, "body": "{\"ticket\": \"...\"}"}}}

A route may give instead of "body": "generate": "ticket" or "session" (fresh random values,
each logged with the request as "issued"), or "body_size": N (a JSON string of N bytes).
Timing: "headers_delay" (seconds before the status line), "body_delay" (seconds between the
headers and the body), "body_chunks" with "chunk_interval" (the body sent in slow pieces).
"location" adds a Location header. A path with no route answers 404.

With --proxy-port it is also a plain-HTTP proxy on that port that tunnels CONNECT requests to
this machine (the sandbox's network has nothing else), logging each as method "CONNECT".
"""

import argparse
import http.server
import json
import os
import secrets
import select
import socket
import socketserver
import ssl
import sys
import threading
import time
from urllib.parse import urlsplit

# Requests the shared sign-in makes only while it holds the device lock: two of them in flight
# at once mean two holders.
LOCKED_PATHS = {"/api/sso/ticket", "/api/sso/client-session", "/api/auth/logout"}


class State:
    def __init__(self, log_path, control_path):
        self.log_path = log_path
        self.control_path = control_path
        self.lock = threading.Lock()
        self.in_flight = 0
        self.counter = 0

    def control(self):
        try:
            with open(self.control_path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def record(self, entry):
        line = json.dumps(entry, sort_keys=True) + "\n"
        with self.lock:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(line)
                f.flush()

    def enter(self, locked):
        with self.lock:
            self.counter += 1
            if locked:
                self.in_flight += 1
            return self.in_flight, self.counter

    def leave(self, locked):
        if locked:
            with self.lock:
                self.in_flight -= 1


def generated_body(kind, serial):
    if kind == "ticket":
        return {"ticket": "tk-%d-%s" % (serial, secrets.token_hex(12))}
    if kind == "session":
        return {
            "user": {"id": "user-%d" % (serial % 7)},
            "token": "at-%d-%s" % (serial, secrets.token_hex(8)),
            "refreshToken": "rt-%d-%s" % (serial, secrets.token_hex(16)),
        }
    return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FakeKelbo/1"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def handle_any(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        self.counted = self.path in LOCKED_PATHS
        in_flight, serial = state.enter(self.counted)
        try:
            self.answer(state, body, in_flight, serial)
        finally:
            self.leave_once(state)  # when answer() stopped early

    def leave_once(self, state):
        if self.counted:
            self.counted = False
            state.leave(True)

    def answer(self, state, body, in_flight, serial):
        routes = state.control().get("routes", {})
        # A route without a query answers its path with any query (a browser's GET).
        route = routes.get(self.path) or routes.get(urlsplit(self.path).path)
        entry = {
            "method": self.command,
            "path": self.path,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "header_names": [k for k in self.headers.keys()],
            "body": body.decode("utf-8", "replace"),
            "in_flight": in_flight,
            "time": time.monotonic(),
        }
        if route is None:
            state.record(entry)
            self.leave_once(state)
            self.send_plain(404, b"{}")
            return
        reply = route.get("body", "")
        if "generate" in route:
            issued = generated_body(route["generate"], serial)
            entry["issued"] = issued
            reply = json.dumps(issued)
        elif "body_size" in route:
            reply = '"' + "x" * (int(route["body_size"]) - 2) + '"'
        state.record(entry)
        payload = reply.encode("utf-8")
        time.sleep(float(route.get("headers_delay", 0)))
        chunks = max(1, int(route.get("body_chunks", 1)))
        body_delay = float(route.get("body_delay", 0))
        if chunks == 1 and body_delay == 0:
            # Headers and body leave together, and a client may stop reading at the headers:
            # out of flight before any of it leaves (see below).
            self.leave_once(state)
        self.send_response(int(route.get("status", 200)))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        if "location" in route:
            self.send_header("Location", route["location"])
        self.end_headers()
        self.wfile.flush()
        time.sleep(body_delay)
        interval = float(route.get("chunk_interval", 0))
        step = max(1, -(-len(payload) // chunks))
        pieces = [payload[i:i + step] for i in range(0, len(payload), step)] or [b""]
        for index, piece in enumerate(pieces):
            if index == len(pieces) - 1:
                # Out of flight before the last byte leaves: the client cannot release its lock
                # (and another take it) before this request stops counting.
                self.leave_once(state)
            self.wfile.write(piece)
            self.wfile.flush()
            if index < len(pieces) - 1:
                time.sleep(interval)

    def send_plain(self, status, payload):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients hang up on purpose (an unread error body, a time-out); the record of requests
        # is what the tests judge.
        pass


class ProxyHandler(socketserver.StreamRequestHandler):
    """A CONNECT tunnel, as an HTTPS client behind a corporate proxy uses one."""

    def handle(self):
        request_line = self.rfile.readline(65536).decode("latin-1").strip()
        while self.rfile.readline(65536) not in (b"\r\n", b"\n", b""):
            pass
        method, target = (request_line.split(" ") + ["", ""])[:2]
        self.server.state.record({"method": method, "path": target, "proxy": True})
        _, _, port = target.rpartition(":")
        if method != "CONNECT" or not port.isdigit():
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", int(port)), timeout=10)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\nVia: fake-proxy\r\n\r\n")
        self.wfile.flush()
        with upstream:
            peers = [self.connection, upstream]
            while True:
                readable, _, _ = select.select(peers, [], [], 30)
                if not readable:
                    return
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is self.connection else self.connection).sendall(data)


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--certs", default=os.environ.get("QUILLET_TEST_CERTS", ""))
    parser.add_argument("--log", required=True)
    parser.add_argument("--control", required=True)
    parser.add_argument("--ready", required=True, help="file written once the port listens")
    parser.add_argument("--proxy-port", type=int, default=0)
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.log, args.control)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.certs, "server.pem"),
                            os.path.join(args.certs, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    if args.proxy_port:
        proxy = ProxyServer(("127.0.0.1", args.proxy_port), ProxyHandler)
        proxy.state = server.state
        threading.Thread(target=proxy.serve_forever, daemon=True).start()
    with open(args.ready + ".tmp", "w", encoding="utf-8") as f:
        f.write(str(os.getpid()))
    os.replace(args.ready + ".tmp", args.ready)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
