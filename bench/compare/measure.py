"""Start-up, memory and idle wake-ups of the shell, a bare WebKitGTK window and Chromium's --app window.

Runs inside tests/e2e/service-namespace on a virtual display with a private session bus (see
bench/compare/run). Each run spawns one program on the stand-in's calendar page, with the home its
earlier runs used (or a fresh one with FRESH=1); the programs take turns, run by run, so that the
machine's load falls on all of them alike.
- window: from spawning the program to its first top-level window being mapped on the display;
- page request: from spawning the program to the stand-in receiving the request for the page (the
  part of the load spent starting processes, before any of the page exists);
- load: from spawning the program to the stand-in receiving the page's own load report;
- PSS and CPU: 1 s after the load, the proportional set size summed over every process of the
  program (its descendants and anything else left in its session), and the CPU time they used;
- idle: over QUIET_SECONDS with nothing happening, CPU time and context switches (voluntary and
  involuntary) per second, summed over the threads alive at both samples;
- after navigations: the page is told (by answering a request it keeps open) to walk through
  NAVIGATIONS service pages, each loading the next from its load event; 1 s after the last one
  reports its load, PSS again.
STARTS says which starts each program makes in every run: "first" (a fresh home: no caches, the
shell's content rules compiled anew) and "daily" (the home its earlier runs left), both by default,
side by side in one run.
VARIANTS adds programs that run one of the others with extra environment, to measure a setting in
the same run: "name:program:KEY=VALUE,KEY=VALUE;..." (for example the renderer or the sandbox).
MAPS=1 prints, for each program's last run, where its processes' PSS 1 s after load lies: the
largest mappings (file, heap or anonymous memory) per process kind.
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
from standin import Response, StandIn, calendar_page, page  # noqa: E402

RUNS = int(os.environ.get("RUNS", "5"))
QUIET_SECONDS = float(os.environ.get("QUIET_SECONDS", "20"))
NAVIGATIONS = int(os.environ.get("NAVIGATIONS", "50"))
CLOCK_TICK = os.sysconf("SC_CLK_TCK")

# Waits on the stand-in after the load, so the quiet phase has a request in flight but no timers,
# then walks through the navigation pages once the bench answers it.
START_PAGE_SCRIPT = """<script>
tidewellLoaded.then(() => fetch('/bench/go')).then(() => { location.href = '/nav/1'; });
</script>"""


def nav_page(n):
    target = "/nav/done" if n >= NAVIGATIONS else f"/nav/{n + 1}"
    days = "".join(f"<div class=\"day\">{d}</div>" for d in range(1, 29))
    return page(f"Tidewell {n}", f"<h1>Page {n}</h1>{days}"
                f"<script>tidewellLoaded.then(() => {{ location.href = '{target}'; }});</script>")


class Bench:
    def __init__(self, host, certs):
        self.standin = StandIn(host, certs).start()
        self.go = threading.Event()

    def reset(self):
        self.standin.reset()
        self.go.clear()
        body = calendar_page().replace("</body>", START_PAGE_SCRIPT + "</body>")
        routes = self.standin.routes
        routes["/calendar"] = lambda r: Response(200, body)
        routes["/bench/go"] = lambda r: Response(200, "go", content_type="text/plain") if self.go.wait(300) else \
            Response(503, "", content_type="text/plain")
        for n in range(1, NAVIGATIONS + 1):
            routes[f"/nav/{n}"] = (lambda n: lambda r: Response(200, nav_page(n)))(n)
        routes["/nav/done"] = lambda r: Response(200, page("Tidewell", "<h1>Done</h1>"))


def processes(leader):
    """The leader's descendants, and any process left in its session (a daemon that re-parented)."""
    found, todo = set(), [leader]
    while todo:
        p = todo.pop()
        if p in found:
            continue
        found.add(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) not in found:
            try:
                if os.getsid(int(name)) == leader:
                    found.add(int(name))
            except OSError:
                pass
    return sorted(found)


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def stat_fields(text):
    return text.rsplit(")", 1)[1].split()


def pss_kib(pid):
    text = read(f"/proc/{pid}/smaps_rollup") or ""
    for line in text.splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """CPU time of the process and of the children it has reaped."""
    text = read(f"/proc/{pid}/stat")
    if text is None:
        return 0.0
    f = stat_fields(text)
    return sum(int(x) for x in f[11:15]) / CLOCK_TICK


def thread_sample(pids):
    """(pid, tid, start time) -> (CPU seconds, context switches) for every thread."""
    sample = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            stat = read(f"/proc/{pid}/task/{tid}/stat")
            status = read(f"/proc/{pid}/task/{tid}/status")
            if stat is None or status is None:
                continue
            f = stat_fields(stat)
            switches = sum(int(line.split()[1]) for line in status.splitlines()
                           if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
            process_name = (read(f"/proc/{pid}/comm") or "?").strip()
            name = process_name + "/" + (read(f"/proc/{pid}/task/{tid}/comm") or "?").strip()
            sample[(pid, tid, f[19])] = ((int(f[11]) + int(f[12])) / CLOCK_TICK, switches, name)
    return sample


def kind_of(pid, leader):
    name = (read(f"/proc/{pid}/comm") or "?").strip()
    cmdline = (read(f"/proc/{pid}/cmdline") or "").replace("\0", " ")
    if "WebProcess" in name or "WebKitWebProces" in name or "--type=renderer" in cmdline:
        return "web"
    if "Network" in name or "utility-sub-type=network" in cmdline:
        return "network"
    if "--type=gpu-process" in cmdline or "GPUProcess" in name:
        return "gpu"
    return "ui" if pid == leader else "other"


def pss_by_mapping(pid):
    """PSS in KiB per mapping name: a file's base name, [heap], [stack], or [anon] for the rest."""
    totals, name = {}, "[anon]"
    for line in (read(f"/proc/{pid}/smaps") or "").splitlines():
        first = line.split(maxsplit=5)
        if len(first) >= 5 and "-" in first[0] and not first[0].endswith(":"):
            path = first[5].strip() if len(first) > 5 else ""
            name = os.path.basename(path) if path.startswith("/") else (path or "[anon]")
        elif line.startswith("Pss:"):
            totals[name] = totals.get(name, 0) + int(line.split()[1])
    return totals


def maps_by_kind(leader):
    kinds = {}
    for pid in processes(leader):
        into = kinds.setdefault(kind_of(pid, leader), {})
        for name, kib in pss_by_mapping(pid).items():
            into[name] = into.get(name, 0) + kib
    return kinds


def pss_by_kind(leader):
    parts = {}
    for pid in processes(leader):
        kind = kind_of(pid, leader)
        parts[kind] = parts.get(kind, 0) + pss_kib(pid)
    return parts


def watch_for_window(leader, start, result, stop):
    """Records in result["window_s"] when the first top-level window of the program's session is
    mapped. With no window manager, top-level windows are the root's children; each names its
    process in _NET_WM_PID."""
    from Xlib import X, display, error
    d = display.Display()
    try:
        pid_atom = d.intern_atom("_NET_WM_PID")
        root = d.screen().root
        while not stop.is_set():
            for window in root.query_tree().children:
                try:
                    if window.get_attributes().map_state != X.IsViewable:
                        continue
                    prop = window.get_full_property(pid_atom, X.AnyPropertyType)
                    if prop is None or not len(prop.value):
                        continue
                    if prop.value[0] == leader or os.getsid(int(prop.value[0])) == leader:
                        result["window_s"] = time.monotonic() - start
                        return
                except (error.XError, OSError):
                    continue
            time.sleep(0.01)
    finally:
        d.close()


def chromium_profile(home, certs):
    """A fresh profile whose own certificate database trusts the test certificate authority."""
    nssdb = os.path.join(home, ".pki", "nssdb")
    os.makedirs(nssdb)
    subprocess.run(["certutil", "-d", f"sql:{nssdb}", "-N", "--empty-password"], check=True)
    subprocess.run(["certutil", "-d", f"sql:{nssdb}", "-A", "-t", "C,,", "-n", "Tidewell Test CA",
                    "-i", os.path.join(certs, "ca.pem")], check=True)


def measure(name, command, bench, certs, home, extra_env):
    """One run of `command` with `home` as its home: None for a fresh one, removed after the run."""
    fresh = home is None
    if fresh:
        home = tempfile.mkdtemp(prefix="tidewell-compare-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
               XDG_CONFIG_HOME=f"{home}/config", XDG_STATE_HOME=f"{home}/state", NO_COLOR="1",
               **extra_env)
    if command[0] == "chromium":
        if not os.path.isdir(os.path.join(home, ".pki")):
            chromium_profile(home, certs)
        command = [*command, f"--user-data-dir={home}/chromium"]
    bench.reset()
    standin = bench.standin
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    leader = process.pid
    result = {}
    stop = threading.Event()
    watcher = threading.Thread(target=watch_for_window, args=(leader, start, result, stop), daemon=True)
    watcher.start()
    try:
        report = standin.wait_for("reports", lambda rs: next((r for r in rs if r.get("kind") == "load"), None),
                                  timeout=120)
        # The report's own arrival time: the moment the stand-in received the page's POST.
        arrived = next(r["time"] for r in standin.requests
                       if r["path"] == "/report" and json.loads(r["body"] or b"{}").get("kind") == "load")
        result["load_s"] = arrived - start
        result["request_s"] = next(r["time"] for r in standin.requests if r["path"] == "/calendar") - start
        time.sleep(max(0.0, arrived + 1.0 - time.monotonic()))
        pids = processes(leader)
        result["cpu_s"] = sum(cpu_seconds(p) for p in pids)
        parts = pss_by_kind(leader)
        result["pss_mib"] = sum(parts.values()) / 1024
        result["parts"] = {k: v / 1024 for k, v in parts.items()}
        if os.environ.get("MAPS") == "1":
            result["maps"] = maps_by_kind(leader)
        assert report["page"] == "/calendar"
        watcher.join(timeout=10)
        result.setdefault("window_s", float("nan"))

        before = thread_sample(processes(leader))
        t0 = time.monotonic()
        time.sleep(QUIET_SECONDS)
        after = thread_sample(processes(leader))
        seconds = time.monotonic() - t0
        common = before.keys() & after.keys()
        result["idle_cpu_ms_per_s"] = 1000 * sum(after[k][0] - before[k][0] for k in common) / seconds
        result["idle_switches_per_s"] = sum(after[k][1] - before[k][1] for k in common) / seconds
        # Where the wake-ups come from: context switches per second by process and thread name.
        threads = {}
        for k in common:
            threads[after[k][2]] = threads.get(after[k][2], 0) + (after[k][1] - before[k][1]) / seconds
        result["threads"] = threads

        bench.go.set()
        standin.wait_for_report(timeout=300, kind="load", page="/nav/done")
        time.sleep(1.0)
        result["pss_nav_mib"] = sum(pss_by_kind(leader).values()) / 1024
    finally:
        stop.set()
        bench.go.set()
        for sig in (15, 9):
            for pid in processes(leader):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
            try:
                process.wait(timeout=10)
                break
            except subprocess.TimeoutExpired:
                pass
        if fresh:
            shutil.rmtree(home, ignore_errors=True)
    return result


FIGURES = (
    ("window_s", "spawn -> window mapped", "s", 3),
    ("request_s", "spawn -> page request", "s", 3),
    ("load_s", "spawn -> load event", "s", 3),
    ("pss_mib", "PSS 1 s after load", "MiB", 0),
    ("cpu_s", "CPU time until then", "s", 2),
    ("idle_cpu_ms_per_s", "idle CPU", "ms/s", 2),
    ("idle_switches_per_s", "idle context switches", "/s", 1),
    ("pss_nav_mib", f"PSS after {NAVIGATIONS} navigations", "MiB", 0),
)

# The targets, as ratios of medians: shell / bare and shell / Chromium.
TARGETS = {
    ("bare", "window_s"): 1.00, ("bare", "load_s"): 1.00, ("bare", "pss_mib"): 1.00,
    ("chromium", "load_s"): 0.85, ("chromium", "pss_mib"): 0.85, ("chromium", "pss_nav_mib"): 0.85,
    ("chromium", "idle_switches_per_s"): 0.5,
}


def main():
    shell, bare, host = sys.argv[1], sys.argv[2], sys.argv[3]
    only = os.environ.get("PROGRAMS", "shell,bare,chromium").split(",")
    certs = os.environ["TIDEWELL_E2E_CERTS"]
    url = f"https://{host}/calendar"
    commands = {
        "shell": [shell],
        "bare": [bare, url],
        # As root Chromium refuses to start with its sandbox. The rest keeps it off a network it
        # cannot reach: no background requests, component or variations downloads, sync or first-run UI.
        "chromium": ["chromium", "--no-sandbox", "--disable-gpu", f"--app={url}", "--no-first-run",
                     "--no-default-browser-check",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-quic", "--password-store=basic", "--window-size=1200,820"],
    }
    commands = {k: v for k, v in commands.items() if k in only}
    # Other builds of the shell, to measure changes in the same run: "path" (named "before") or
    # "name=path,name=path". A build finds its window icon in ../share/icons beside its folder.
    befores = {}
    for item in filter(None, os.environ.get("BEFORE", "").split(",")):
        name, _, path = item.rpartition("=")
        befores[name or "before"] = [path]
    if befores:
        commands = {"shell": commands.pop("shell"), **befores, **commands}
    # name:program:KEY=VALUE,... -> the program's command, run with that environment added.
    extra_env = {}
    for spec in filter(None, os.environ.get("VARIANTS", "").split(";")):
        name, base, assignments = spec.split(":", 2)
        commands[name] = list(commands[base])
        extra_env[name] = dict(a.split("=", 1) for a in assignments.split(",") if a)
    bench = Bench(host, certs)
    # A desktop app mostly starts on the data and caches its earlier starts left: for daily starts
    # each program keeps one home across its runs, made by a first run that also warms the page
    # cache of its files. First starts get a new home each time. FRESH=1 (as before) means first
    # starts only.
    starts = ["first"] if os.environ.get("FRESH") == "1" else os.environ.get("STARTS", "first,daily").split(",")
    homes = {name: tempfile.mkdtemp(prefix=f"tidewell-compare-{name}-") for name in commands}
    for name, command in commands.items():
        measure(name, command, bench, certs, homes[name], extra_env.get(name, {}))
    programs = commands
    commands = {f"{name} {kind}" if len(starts) > 1 else name: (name, kind) for kind in starts for name in programs}
    results = {label: [] for label in commands}
    for run in range(RUNS):
        for label, (name, kind) in commands.items():
            home = homes[name] if kind == "daily" else None
            results[label].append(measure(name, programs[name], bench, certs, home, extra_env.get(name, {})))
            print(f"run {run + 1} {label}: " + ", ".join(
                f"{k} {v:.3f}" for k, v in results[label][-1].items() if k not in ("parts", "threads", "maps")), flush=True)
    bench.standin.stop()
    for home in homes.values():
        shutil.rmtree(home, ignore_errors=True)

    med = {name: {key: statistics.median(r[key] for r in rs) for key, *_ in FIGURES} for name, rs in results.items()}
    kinds = {"first": "first starts (a fresh home each)", "daily": "daily starts (a home kept across runs)"}
    print(f"\nmedians of {RUNS} interleaved runs, {' and '.join(kinds.get(k, k) for k in starts)}"
          f" (quiet {QUIET_SECONDS:.0f} s, {NAVIGATIONS} navigations)")
    width = max(12, max(len(n) for n in commands) + 2)
    print(f"{'figure':34s}" + "".join(f"{n:>{width}s}" for n in commands))
    for key, label, unit, digits in FIGURES:
        print(f"{label + ' (' + unit + ')':34s}" + "".join(f"{med[n][key]:{width}.{digits}f}" for n in commands))
    for name in commands:
        parts = {}
        for r in results[name]:
            for k, v in r["parts"].items():
                parts.setdefault(k, []).append(v)
        print(f"  {name} PSS by process kind (MiB): " +
              ", ".join(f"{k} {statistics.median(v):.0f}" for k, v in sorted(parts.items())))
    for name in commands:
        threads = results[name][-1]["threads"]
        top = sorted(threads.items(), key=lambda item: -item[1])[:8]
        print(f"  {name} idle context switches/s by process/thread, last run: " +
              ", ".join(f"{t} {v:.1f}" for t, v in top))
    for name in commands:
        for kind, maps in sorted(results[name][-1].get("maps", {}).items()):
            top = sorted(maps.items(), key=lambda item: -item[1])[:10]
            print(f"  {name} {kind} PSS by mapping (MiB), last run: " +
                  ", ".join(f"{m} {kib / 1024:.1f}" for m, kib in top))
    def ratios(shell, others, suffix=""):
        for other in others:
            base = other[:-len(suffix)] if suffix else other
            for key, label, _, _ in FIGURES:
                ratio = med[shell][key] / med[other][key] if med[other][key] else float("nan")
                target = TARGETS.get((base, key))
                mark = "" if target is None else f"  [<= {target:.2f}: {'met' if ratio <= target else 'MISSED'}]"
                print(f"  {shell} / {other:14s} {label:34s} {ratio:6.3f}{mark}")

    for kind in starts:
        suffix = f" {kind}" if len(starts) > 1 else ""
        shell = "shell" + suffix
        if shell in commands:
            print(f"\nratios {shell} / other (target in brackets)")
            ratios(shell, [n for n in commands if n.endswith(suffix) and n != shell], suffix)
    if {"shell first", "shell daily"} <= commands.keys():
        print("\nshell first / daily start (target: within 1.10)")
        for key, label, _, _ in FIGURES[:3]:
            ratio = med["shell first"][key] / med["shell daily"][key]
            print(f"  {label:34s} {ratio:6.3f}  [{'met' if ratio <= 1.10 else 'MISSED'}]")


if __name__ == "__main__":
    main()
