"""Serves the end-to-end stand-in's event stream to the Windows stream tests, on loopback, and runs
the test program against it.

The stand-in (tests/e2e/standin.py) answers the stream path; the query's `case` picks what the
stream does, so one running service serves every case of the table. Beside it: a CONNECT proxy
(tests/e2e/connect_proxy.py) and one that refuses every tunnel, a setup script (PAC) server, a
stand-in whose certificate comes from an authority nobody trusts, a port that takes connections but
never answers, and a port nothing listens on. Their ports reach the program through its environment.

Usage: stream_standin.py --host HOST --certs DIR --untrusted DIR -- COMMAND...
"""

import argparse
import json
import os
import queue
import socket
import subprocess
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from connect_proxy import ConnectProxy  # noqa: E402
from standin import RESET, Response, StandIn  # noqa: E402

STREAM = "/api/v1/notifications/stream"


def event(title, body, kind="notification"):
    data = json.dumps({"title": title, "body": body})
    return f"event: {kind}\ndata: {data}\n\n".encode()


class Stream:
    """What each case's stream does; a request's number within its case is `attempt` (1, 2, ...)."""

    def __init__(self, proxy):
        self.proxy = proxy
        self.attempts = {}
        self.lock = threading.Lock()

    def __call__(self, request):
        query = parse_qs(urlsplit(request["target"]).query)
        case = query.get("case", [""])[0]
        with self.lock:
            attempt = self.attempts[case] = self.attempts.get(case, 0) + 1
        handler = getattr(self, "case_" + case.replace("-", "_"), None)
        if handler is None:
            return Response(404, "no such case", content_type="text/plain")
        return handler(request, attempt)

    @staticmethod
    def stream(*chunks, end=False):
        q = queue.Queue()
        q.put(b": welcome\n\n")
        for chunk in chunks:
            q.put(chunk)
        if end:
            q.put(None)
        return Response(200, headers={"Content-Type": "text/event-stream"}, content_type=None, stream=q)

    def describe(self, request):
        """The request as the service saw it, and whether it came through the proxy's tunnel."""
        headers = request["headers"]
        via = "proxy" if request["peer"][1] in self.proxy.upstream_ports else "direct"
        # Wine's WinHTTP sends the absolute form (https://host:port/path) inside a proxy's tunnel,
        # which a server must take as well: the path and query are what the service serves.
        target = urlsplit(request["target"])
        return (f"{request['method']} {target.path}?{target.query} | headers {', '.join(headers)} | Cookie: "
                f"{headers.get('Cookie')} | Accept: {headers.get('Accept')} | via {via}")

    def case_echo(self, request, attempt):
        # The second event comes in two writes, cut inside its data line.
        second = event("second", "in two pieces")
        # The last event's session check ends the case (see the test's ports).
        return self.stream(b": keep-alive\n\n", event("request", self.describe(request)),
                           event("ignored", "another type", kind="other"), second[:20], second[20:],
                           event("last", "not shown"))

    def case_events(self, request, attempt):
        return self.stream(event(f"event of attempt {attempt}", "hello"), event("last", "not shown"))

    def case_close_after_event(self, request, attempt):
        if attempt == 1:
            return self.stream(event("before the close", "bye"), end=True)
        return Response(503, "down", content_type="text/plain")

    def case_reset(self, request, attempt):
        q = queue.Queue()
        q.put(b": welcome\n\n")
        # A reset throws away what the client has not read yet: it comes once the head is surely
        # read, so that the case is the drop of an open stream and not of an attempt.
        threading.Timer(1.0, q.put, args=(RESET,)).start()
        return Response(200, headers={"Content-Type": "text/event-stream"}, content_type=None, stream=q)

    def case_silent(self, request, attempt):
        return self.stream()

    def case_unauthorized(self, request, attempt):
        return Response(401, "sign in first", content_type="text/plain")

    def case_redirect(self, request, attempt):
        return Response(302, "", {"Location": STREAM + "?case=echo"}, content_type="text/plain")


def pac_server(proxy_port):
    script = f'function FindProxyForURL(url, host) {{ return "PROXY 127.0.0.1:{proxy_port}"; }}\n'.encode()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
            self.send_header("Content-Length", str(len(script)))
            self.end_headers()
            self.wfile.write(script)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def windows_path(path):
    """Wine's Z: drive is the Unix root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--untrusted", required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    proxy = ConnectProxy()
    refusing = ConnectProxy()
    refusing.refuse = True
    service = StandIn(args.host, args.certs, ports=(0,)).start()
    service.routes[STREAM] = Stream(proxy)
    untrusted = StandIn(args.host, args.untrusted, ports=(0,)).start()
    untrusted.routes[STREAM] = Stream(proxy)
    pac = pac_server(proxy.port)
    # Takes connections into its backlog and never reads them: no TLS handshake ever completes.
    unanswered = socket.create_server(("127.0.0.1", 0))
    # A port that was free a moment ago: connections to it are refused.
    with socket.create_server(("127.0.0.1", 0)) as probe:
        closed_port = probe.getsockname()[1]

    env = dict(os.environ)
    env.update({
        "TIDEWELL_STREAM_HOST": args.host,
        "TIDEWELL_STREAM_PORT": str(service.servers[0].server_address[1]),
        "TIDEWELL_STREAM_UNTRUSTED_PORT": str(untrusted.servers[0].server_address[1]),
        "TIDEWELL_STREAM_UNANSWERED_PORT": str(unanswered.getsockname()[1]),
        "TIDEWELL_STREAM_CLOSED_PORT": str(closed_port),
        "TIDEWELL_STREAM_PROXY_PORT": str(proxy.port),
        "TIDEWELL_STREAM_REFUSING_PROXY_PORT": str(refusing.port),
        "TIDEWELL_STREAM_PAC_URL": f"http://127.0.0.1:{pac.server_address[1]}/proxy.pac",
        "TIDEWELL_STREAM_CA": windows_path(os.path.join(args.certs, "ca.pem")),
    })
    try:
        return subprocess.call(command, env=env)
    finally:
        for server in (service, untrusted):
            server.go_down()
        pac.shutdown()
        unanswered.close()
        proxy.stop()
        refusing.stop()


if __name__ == "__main__":
    sys.exit(main())
