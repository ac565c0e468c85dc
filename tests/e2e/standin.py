"""A local HTTPS stand-in for the Tidewell service.

It serves the pages a test needs, records every request it receives, and collects the reports that
its pages post back to /report (what a page saw at its first script, its size, its URL). It runs in
the test process on 127.0.0.1:443 inside the test's network namespace, where the service host
resolves to 127.0.0.1 and the test certificate authority is trusted.
"""

import html
import json
import socket
import ssl
import struct
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

REPORT_SCRIPT = """
<script>
// Read before anything else on the page runs: this is what the page's first script sees.
const tidewellFlagAtFirstScript = window.__TIDEWELL_NATIVE_NOTIFY__;
function tidewellReport(kind, extra) {
  const payload = Object.assign({
    kind: kind, page: location.pathname, href: location.href,
    flag: tidewellFlagAtFirstScript, innerWidth: window.innerWidth, innerHeight: window.innerHeight,
  }, extra || {});
  return fetch('/report', {method: 'POST', headers: {'Content-Type': 'application/json'},
                           body: JSON.stringify(payload)});
}
// Settles once the stand-in has the load report, so a page can navigate away without losing it.
let tidewellLoaded = new Promise(resolve => addEventListener('load', () => tidewellReport('load').then(resolve, resolve)));
addEventListener('resize', () => tidewellReport('resize'));
</script>
"""


def page(title, body=""):
    """A service page that reports its load and every resize."""
    return (
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title)}</title>{REPORT_SCRIPT}"
        "<style>body{font-family:sans-serif;margin:2em;background:#f4f8fb;color:#123}"
        "h1{color:#0a5b8c}.day{display:inline-block;width:12%;height:4em;margin:2px;"
        "background:#fff;border:1px solid #cde}</style>"
        f"</head><body>{body}</body></html>"
    )


def calendar_page():
    days = "".join(f"<div class=\"day\">{d}</div>" for d in range(1, 29))
    return page("Tidewell", "<h1>Tidewell</h1><p>Local stand-in of the hosted calendar.</p>"
                            f"<p><a id=\"other\" href=\"/other\">Another page</a></p>{days}")


# Put in a Response's stream to cut the connection off with a reset instead of closing it: a body
# that ends early on a clean close may pass for a whole one.
RESET = object()


class Response:
    """A whole response; with `stream` (a queue.Queue of bytes, None to end) the body is written
    as it arrives and the connection is closed after it."""

    def __init__(self, status=200, body=b"", headers=None, content_type="text/html; charset=utf-8", stream=None):
        self.status = status
        self.stream = stream
        self.body = body.encode() if isinstance(body, str) else body
        self.headers = dict(headers or {})
        if content_type and "Content-Type" not in self.headers:
            self.headers["Content-Type"] = content_type


class StandIn:
    def __init__(self, host, cert_dir, ports=(443,), address="127.0.0.1"):
        self.host = host
        self.requests = []
        self.reports = []
        self.routes = {}
        self._lock = threading.Condition()
        self.reset()
        standin = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _handle(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                record = {"method": self.command, "target": self.path, "path": urlsplit(self.path).path,
                          "host": self.headers.get("Host", ""), "headers": dict(self.headers.items()),
                          "body": body, "time": time.monotonic(), "peer": self.client_address}
                with standin._lock:
                    standin.requests.append(record)
                    if record["path"] == "/report" and self.command == "POST":
                        try:
                            standin.reports.append(json.loads(body or b"{}"))
                        except ValueError:
                            pass
                    standin._lock.notify_all()
                route = standin.routes.get(record["path"])
                response = route(record) if route else Response(404, "not found", content_type="text/plain")
                self.send_response(response.status)
                for name, value in response.headers.items():
                    self.send_header(name, value)
                self.send_header("Cache-Control", "no-store")
                if response.stream is not None:
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.wfile.flush()
                    self.close_connection = True
                    while True:
                        chunk = response.stream.get()
                        if chunk is None:
                            return
                        if chunk is RESET:
                            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                            self.connection.close()
                            return
                        try:
                            self.wfile.write(chunk)
                            self.wfile.flush()
                        except OSError:
                            return
                self.send_header("Content-Length", str(len(response.body)))
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(response.body)

            do_GET = do_POST = do_HEAD = _handle

            def setup(self):
                super().setup()
                with standin._lock:
                    standin._connections.add(self.connection)

            def finish(self):
                try:
                    super().finish()
                finally:
                    with standin._lock:
                        standin._connections.discard(self.connection)

        self._handler = Handler
        self._address = address
        self._ports = ports
        self._trusted_chain = (f"{cert_dir}/server.pem", f"{cert_dir}/server.key")
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(*self._trusted_chain)
        self._connections = set()
        self._silent = False
        self.servers = []

    def start(self):
        for port in self._ports:
            server = ThreadingHTTPServer((self._address, port), self._handler)
            server.daemon_threads = True
            server.socket = self._context.wrap_socket(server.socket, server_side=True)
            self.servers.append(server)
            threading.Thread(target=server.serve_forever, daemon=True).start()
        return self

    def stop(self):
        for server in self.servers:
            if not self._silent:
                server.shutdown()
            server.server_close()
        self.servers = []
        self._silent = False

    def go_down(self):
        """Stops listening and cuts every open connection, as a service that goes away does:
        connections are then refused."""
        self.stop()
        self._cut_connections()

    def go_silent(self):
        """Stops answering without refusing, as a service behind a link that drops its packets does:
        the port still takes connections (the kernel completes them into the listen backlog, then
        drops further ones), but nothing reads them, not even the TLS handshake. Open connections
        are cut, so that every request from now on meets the silence."""
        if self._silent or not self.servers:
            return
        for server in self.servers:
            server.shutdown()  # leaves the listening socket open
        self._silent = True
        self._cut_connections()

    def come_up(self):
        if self._silent:
            # The same sockets, with whatever connections waited in their backlog, answered again.
            self._silent = False
            for server in self.servers:
                threading.Thread(target=server.serve_forever, daemon=True).start()
        if not self.servers:
            self.start()

    def use_certificate(self, chain=None):
        """Serves `chain` (certificate file, key file) from the next handshake on, or the trusted
        certificate again when None; open connections are cut so that clients shake hands anew."""
        self._context.load_cert_chain(*(chain or self._trusted_chain))
        self._cut_connections()

    def _cut_connections(self):
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def reset(self):
        """Back to the default pages with nothing recorded (between tests), listening with the
        trusted certificate."""
        if hasattr(self, "_context"):
            self.use_certificate()
            self.come_up()
        with self._lock:
            self.requests.clear()
            self.reports.clear()
            self.routes = {
                "/calendar": lambda r: Response(200, calendar_page()),
                "/other": lambda r: Response(200, page("Tidewell", "<h1>Another service page</h1>")),
                "/report": lambda r: Response(204, b"", content_type=None),
            }

    def add_page(self, path, body_html, title="Tidewell"):
        self.routes[path] = lambda r: Response(200, page(title, body_html))

    def wait_for(self, what, predicate, timeout=20.0):
        """Waits until predicate(list) returns a true value; returns it, or raises with the list."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                items = self.requests if what == "requests" else self.reports
                result = predicate(list(items))
                if result:
                    return result
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"timed out waiting for {what}; have: {[_brief(i) for i in items]}")
                self._lock.wait(remaining)

    def wait_for_request(self, path, method="GET", timeout=20.0):
        return self.wait_for("requests", lambda rs: next(
            (r for r in rs if r["path"] == path and r["method"] == method), None), timeout)

    def wait_for_report(self, timeout=20.0, **fields):
        return self.wait_for("reports", lambda rs: next(
            (r for r in rs if all(r.get(k) == v for k, v in fields.items())), None), timeout)


def _brief(item):
    if "method" in item:
        return f"{item['method']} {item['host']}{item['target']}"
    return item


if __name__ == "__main__":
    import argparse
    parser = argparse.ArgumentParser(description="Serve the Tidewell stand-in until interrupted.")
    parser.add_argument("--host", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--ready-file", help="written once the server listens")
    parser.add_argument("--loaded-file", help="written once a page reports that it has loaded")
    args = parser.parse_args()
    standin = StandIn(args.host, args.certs).start()
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write("ready\n")
    if args.loaded_file:
        report = standin.wait_for_report(timeout=3600, kind="load")
        with open(args.loaded_file, "w") as f:
            f.write(json.dumps(report) + "\n")
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        standin.stop()
