"""Start-up time and memory of the shell beside a bare WebKitGTK window, in one run.

Runs inside tests/e2e/service-namespace on a virtual display (see bench/startup/run). For each
program, alternately: spawn it with a fresh home, time until the stand-in receives the start page's
load report (the page's load event: the same signal for both programs), wait 1 s, then sum the
proportional set size (PSS) over the program's whole process tree (UI, web and network processes).
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "e2e"))
from standin import StandIn  # noqa: E402

RUNS = int(os.environ.get("RUNS", "7"))


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return pids


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def measure(command, standin):
    home = tempfile.mkdtemp(prefix="tidewell-bench-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               XDG_CONFIG_HOME=f"{home}/config", NO_COLOR="1")
    standin.reset()
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    report = standin.wait_for_report(timeout=60, kind="load")
    loaded = time.monotonic() - start
    time.sleep(1)
    parts = {}
    for pid in tree(process.pid):
        name = comm(pid)
        kind = "web" if "WebProcess" in name or "WebKitWebProces" in name else \
            "network" if "Network" in name else "ui" if pid == process.pid else "other"
        parts[kind] = parts.get(kind, 0) + pss_kib(pid)
    os.killpg(process.pid, 15)
    process.wait()
    shutil.rmtree(home, ignore_errors=True)
    assert report
    return loaded, parts


def main():
    shell, bare, host = sys.argv[1], sys.argv[2], sys.argv[3]
    standin = StandIn(host, os.environ["TIDEWELL_E2E_CERTS"]).start()
    url = f"https://{host}/calendar"
    results = {"shell": [], "bare": []}
    measure([bare, url], standin)  # warm the page cache of both binaries' libraries
    for _ in range(RUNS):
        results["shell"].append(measure([shell], standin))
        results["bare"].append(measure([bare, url], standin))
    standin.stop()

    def summary(name):
        times = [t for t, _ in results[name]]
        totals = [sum(p.values()) / 1024 for _, p in results[name]]
        parts = {k: statistics.median(p.get(k, 0) for _, p in results[name]) / 1024
                 for k in ("ui", "web", "network", "other")}
        return statistics.median(times), statistics.median(totals), parts

    s_time, s_pss, s_parts = summary("shell")
    b_time, b_pss, b_parts = summary("bare")
    print(f"runs: {RUNS} each, alternating")
    for name, t, pss, parts in (("shell", s_time, s_pss, s_parts), ("bare WebKitGTK", b_time, b_pss, b_parts)):
        detail = ", ".join(f"{k} {v:.0f}" for k, v in parts.items() if v)
        print(f"{name:15s} spawn to load: median {t:.3f} s   total PSS 1 s after load: median {pss:.0f} MiB ({detail})")
    print(f"shell / bare: time {s_time / b_time:.3f}, PSS {s_pss / b_pss:.3f} (goal: both at most 1.05)")


if __name__ == "__main__":
    main()
