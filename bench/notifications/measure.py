"""Notification latency, idle CPU and memory growth of the shell, in one run.

Runs inside tests/e2e/service-namespace on a virtual display with a private session bus (see
bench/notifications/run). The stand-in signs the page in and serves the event stream; a recorder
owns org.freedesktop.Notifications.
- latency: from the stand-in writing a "notification" event to the recorder receiving Notify, one
  event at a time, p50 and p99 over LATENCY_EVENTS;
- idle CPU: user+system CPU seconds of the shell's own process over IDLE_SECONDS connected and quiet
  (the stand-in sends a comment every 30 s, as a service keeps a stream alive);
- memory: resident set of the shell's process before and after FLOOD_EVENTS events.
"""

import json
import os
import queue
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from standin import Response, StandIn, page  # noqa: E402

LATENCY_EVENTS = int(os.environ.get("LATENCY_EVENTS", "1000"))
IDLE_SECONDS = int(os.environ.get("IDLE_SECONDS", "300"))
FLOOD_EVENTS = int(os.environ.get("FLOOD_EVENTS", "100000"))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Recorded:
    def __init__(self, path):
        self.path = path
        self.file = open(path, encoding="utf-8")
        self.items = []
        self.partial = ""

    def wait_for(self, count, timeout=60):
        deadline = time.monotonic() + timeout
        while len(self.items) < count:
            line = self.file.readline()
            if line:
                self.partial += line
                if self.partial.endswith("\n"):
                    self.items.append(json.loads(self.partial))
                    self.partial = ""
            elif time.monotonic() > deadline:
                raise RuntimeError(f"only {len(self.items)} notifications arrived")
            else:
                time.sleep(0.0005)
        return self.items


def main():
    shell_binary, host = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="tidewell-bench-notify-")
    standin = StandIn(host, os.environ["TIDEWELL_E2E_CERTS"]).start()
    streams = []
    standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", "<h1>bench</h1>"),
                                                     {"Set-Cookie": "tidewell_session=bench; Path=/; Secure"})

    def stream(request):
        q = queue.Queue()
        streams.append(q)
        q.put(b": open\n\n")
        return Response(200, headers={"Content-Type": "text/event-stream"}, content_type=None, stream=q)

    standin.routes["/api/v1/notifications/stream"] = stream

    record = os.path.join(work, "notifications.jsonl")
    open(record, "w").close()
    env = dict(os.environ, HOME=work, XDG_DATA_HOME=f"{work}/data", XDG_CACHE_HOME=f"{work}/cache",
               XDG_CONFIG_HOME=f"{work}/config", NO_COLOR="1")
    recorder = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "..", "..", "tests", "e2e",
                                                                   "notification_recorder.py"), record],
                                stdout=subprocess.PIPE, text=True)
    recorder.stdout.readline()
    shell = subprocess.Popen([shell_binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not streams:
        if time.monotonic() > deadline:
            raise RuntimeError("the shell never opened the stream")
        time.sleep(0.05)
    received = Recorded(record)

    def event(n):
        return f'event: notification\ndata: {{"title": "event {n}", "body": "bench"}}\n\n'.encode()

    latencies = []
    for n in range(LATENCY_EVENTS):
        sent = time.monotonic()
        streams[-1].put(event(n))
        got = received.wait_for(n + 1)[-1]
        latencies.append((got["received"] - sent) * 1000)
    latencies.sort()
    p50 = latencies[len(latencies) // 2]
    p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]
    print(f"latency over {LATENCY_EVENTS} events: p50 {p50:.2f} ms, p99 {p99:.2f} ms")

    time.sleep(2)
    before = cpu_seconds(shell.pid)
    start = time.monotonic()
    while time.monotonic() - start < IDLE_SECONDS:
        time.sleep(min(30, IDLE_SECONDS - (time.monotonic() - start)))
        streams[-1].put(b": keep-alive\n\n")
    used = cpu_seconds(shell.pid) - before
    print(f"idle CPU over {IDLE_SECONDS} s connected and quiet: {used:.3f} s "
          f"({100 * used / IDLE_SECONDS:.4f} % of one core; goal under 0.1 %)")

    rss_before = rss_kib(shell.pid)
    done = len(received.items)
    batch = 1000
    for first in range(0, FLOOD_EVENTS, batch):
        streams[-1].put(b"".join(event(n) for n in range(first, min(FLOOD_EVENTS, first + batch))))
        received.wait_for(done + min(FLOOD_EVENTS, first + batch), timeout=600)
    time.sleep(2)
    rss_after = rss_kib(shell.pid)
    print(f"resident memory before / after {FLOOD_EVENTS} events: {rss_before / 1024:.1f} / "
          f"{rss_after / 1024:.1f} MiB, growth {(rss_after - rss_before) / 1024:.2f} MiB (goal under 1 MiB)")
    print(f"stream connections opened: {len(streams)}")

    shell.terminate()
    shell.wait()
    recorder.terminate()
    standin.stop()


if __name__ == "__main__":
    main()
