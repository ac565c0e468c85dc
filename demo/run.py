"""Runs the demo inside the demo's namespace (scripts/demo-in-namespace calls it): the demo calendar
service, the desktop stand-ins on the private session bus, and the shell with a home, XDG folders
and default applications of its own. With a display a person tries each feature; with --tour a
scripted tour clicks through every feature, saves a screenshot per step and says what happened.

The user's own settings, default applications and Downloads folder are never touched: the shell
runs with XDG folders under a temporary folder, which the demo removes at the end, and saves
downloads in a "Tidewell demo" folder (inside Downloads with a display, in the temporary home on
the tour).
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from urllib.parse import unquote, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# A little more than the shell's spacing of the downloads it opens unasked (5 s).
OPEN_SPACING = 5.5

from service import MAIL_URL, OUTSIDE_URL, UNLISTED_HOST, WIDGET_HOST, CalendarService  # noqa: E402

LOG_LINE = re.compile(r"^\S+ +(TRACE|DEBUG|INFO|WARN|ERROR) ")

# The default applications the demo registers: (role, MIME types).
HANDLERS = (
    ("browser", ("x-scheme-handler/https", "x-scheme-handler/http")),
    ("mail", ("x-scheme-handler/mailto",)),
    ("calendar", ("text/calendar", "application/ics")),
)

ROLE_NAMES = {"browser": "browser", "mail": "mail app", "calendar": "calendar app"}

THINGS_TO_TRY = """\
Things to try in the window (each is one click on the calendar page, with a hint beside it):
  - Wait a few seconds: a reminder for the next event arrives as a desktop notification.
  - "Remind me in 5 seconds": the service sends a notification on the window's event stream.
  - "Sign in with Google": the sign-in runs in the browser and comes back through a tidewell:// link;
    the header then says "Signed in as Ada Lovelace". "Sign out" ends the session and its stream.
  - "Add to my calendar (.ics)": saved in the Tidewell demo downloads folder and opened in the
    calendar app; click it twice to see the " (1)" name.
  - "Export this month (.csv)": built by the page, saved and shown in the file manager.
  - "Read about tides" and "Email the crew": go to the browser and the mail app, not the window.
  - The "Harbour weather" widget comes from another site the build lists: its "Full forecast" cannot take
    over the window; a frame from a site the build does not list stays empty.
  - Click an event in the month for its page."""


class Demo:
    """Everything the demo starts, and how to stop it."""

    def __init__(self, args):
        self.args = args
        self.state = tempfile.mkdtemp(prefix="tidewell-demo.")
        self.records = os.path.join(self.state, "desktop.jsonl")
        self.app_records = os.path.join(self.state, "apps.jsonl")
        for path in (self.records, self.app_records):
            open(path, "w").close()
        self.processes = []
        self.service = None
        self.shell = None
        self.shell_lines = []
        self._lines_lock = threading.Condition()

    # --- set-up ----------------------------------------------------------------------------

    def environment(self, downloads):
        home = os.path.join(self.state, "home")
        env = {key: value for key, value in os.environ.items()
               if key in ("PATH", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                          "DBUS_SESSION_BUS_ADDRESS", "LANG", "TIDEWELL_LOG")}
        env.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "NO_COLOR": "1",
            "PYTHONDONTWRITEBYTECODE": "1",
        })
        env.setdefault("LANG", "C.UTF-8")
        if not env.get("XDG_RUNTIME_DIR"):
            env["XDG_RUNTIME_DIR"] = os.path.join(self.state, "runtime")
            os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        if self.args.tour:
            env["TIDEWELL_DEMO_TOUR"] = "1"
            # Nothing reads the accessibility tree of a virtual display.
            env["GTK_A11Y"] = "none"
        for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[key], exist_ok=True)
        # The downloads folder is the shell's to make, with the first download, as on a desktop.
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{downloads}"\n')
        self.register_handlers(env)
        return env

    def register_handlers(self, env):
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        defaults = ["[Default Applications]"]
        for role, types in HANDLERS:
            name = f"tidewell-demo-{role}.desktop"
            with open(os.path.join(apps, name), "w") as f:
                f.write(f"[Desktop Entry]\nType=Application\nName=Tidewell demo {role}\nNoDisplay=true\n"
                        f"Exec=/usr/bin/python3 {HERE}/apps.py {role} {self.app_records} %u\n"
                        f"MimeType={';'.join(types)};\n")
            defaults += [f"{t}={name}" for t in types]
        with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
            f.write("\n".join(defaults) + "\n")

    def start_bus(self):
        """A session bus of the demo's own: the notification server and file manager stand-ins own
        their names there, and nothing the demo does reaches the user's desktop session."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("could not start a session bus for the demo")
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = address

    def start(self):
        self.start_bus()
        if self.args.tour:
            downloads = os.path.join(self.state, "home", "Downloads", "Tidewell demo")
        else:
            downloads = os.path.join(user_downloads(), "Tidewell demo")
        self.downloads = downloads
        self.env = self.environment(downloads)

        desktop = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "desktop.py"), self.records],
                                   env=self.env, stdout=subprocess.PIPE, text=True)
        self.processes.append(desktop)
        if desktop.stdout.readline().strip() != "ready":
            raise RuntimeError("the demo's notification server and file manager did not start")

        self.service = CalendarService(self.args.host, self.args.certs, tour=self.args.tour).start()
        self.shell = subprocess.Popen([os.path.join(self.args.build, "src", "tidewell")], env=self.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        threading.Thread(target=self._read_shell, daemon=True).start()

    def _read_shell(self):
        with open(os.path.join(self.state, "shell.log"), "w", encoding="utf-8") as log:
            for raw in self.shell.stdout:
                line = raw.decode("utf-8", "replace").rstrip("\n")
                log.write(line + "\n")
                log.flush()
                if self.args.show_log:
                    print(f"  shell | {line}", flush=True)
                with self._lines_lock:
                    self.shell_lines.append(line)
                    self._lines_lock.notify_all()

    def stop(self):
        if self.shell and self.shell.poll() is None:
            try:
                os.killpg(self.shell.pid, signal.SIGTERM)
                self.shell.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                pass
        if self.shell:
            # WebKit's helper processes live in the shell's session; end any left behind.
            try:
                os.killpg(self.shell.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
        if self.service:
            self.service.stop()

    def cleanup(self, keep_log_in=None):
        if keep_log_in:
            for name in ("shell.log", "desktop.jsonl", "apps.jsonl"):
                source = os.path.join(self.state, name)
                if os.path.exists(source):
                    shutil.copy(source, os.path.join(keep_log_in, name))
        shutil.rmtree(self.state, ignore_errors=True)

    # --- what happened ---------------------------------------------------------------------

    def desktop_records(self, service):
        return [r for r in read_jsonl(self.records) if r.get("service") == service]

    def app_launches(self, role=None):
        return [r for r in read_jsonl(self.app_records) if role is None or r["role"] == role]

    def warnings(self):
        with self._lines_lock:
            return [l for l in self.shell_lines if (m := LOG_LINE.match(l)) and m.group(1) in ("WARN", "ERROR")]


def read_jsonl(path):
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(l) for l in f if l.strip()]
    except OSError:
        return []


def user_downloads():
    """The user's Downloads folder as their own settings name it, without changing anything."""
    try:
        out = subprocess.run(["xdg-user-dir", "DOWNLOAD"], capture_output=True, text=True, timeout=10).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        out = ""
    home = os.path.expanduser("~")
    return out if out and os.path.realpath(out) != os.path.realpath(home) else os.path.join(home, "Downloads")


def wait_until(what, predicate, timeout):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(f"timed out waiting for {what}")
        time.sleep(0.1)


class StepFailed(Exception):
    pass


# --- the tour ------------------------------------------------------------------------------

def paint_desktop():
    """Gives the virtual display's empty root a desktop's colour instead of black, for the
    screenshots."""
    from Xlib import display
    d = display.Display()
    try:
        screen = d.screen()
        colour = screen.default_colormap.alloc_color(0x3300, 0x4400, 0x5000).pixel
        screen.root.change_attributes(background_pixel=colour)
        screen.root.clear_area()
        d.sync()
    finally:
        d.close()


class Tour:
    """Clicks through every feature as a user would (real pointer clicks with xdotool, at the places
    the pages report for their controls) and checks what the desktop received."""

    def __init__(self, demo, out):
        paint_desktop()
        self.demo = demo
        self.service = demo.service
        self.out = out
        self.window = None
        self.results = []
        self.started = time.monotonic()

    # Helpers.

    def layout(self, path, host=None, after=0.0, timeout=30.0, **state):
        host = host or self.service.host

        def fresh():
            report = self.service.layouts.get((host, path))
            if report and report["received"] > after and all(report["state"].get(k) == v for k, v in state.items()):
                return report
            return None
        report = self.service.wait(fresh, timeout)
        if not report:
            raise StepFailed(f"the page {path} on {host} did not load{' with ' + str(state) if state else ''}")
        return report

    def find_window(self):
        def ids():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.demo.shell.pid), "--name", "."],
                                 capture_output=True, text=True).stdout.split()
            return [int(i) for i in out]
        self.window = wait_until("the shell's window", lambda: (ids() or [None])[0], 30)

    def wait_drawn(self, timeout=30.0):
        """Waits until the window shows a page: a page that has loaded may not be drawn yet. The
        bottom right corner of every demo page is its background."""
        from Xlib import X, display
        background = (0xf4, 0xf8, 0xfb)

        def corner():
            d = display.Display()
            try:
                window = d.create_resource_object("window", self.window)
                geometry = window.get_geometry()
                data = window.get_image(geometry.width - 20, geometry.height - 20, 1, 1, X.ZPixmap, 0xffffffff).data
            finally:
                d.close()
            return (data[2], data[1], data[0]) == background
        wait_until("the page to be drawn", corner, timeout)

    def window_size(self):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(self.window)],
                             capture_output=True, text=True).stdout
        values = dict(l.split("=", 1) for l in out.split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, element, report, inside=None):
        """Clicks the middle of `element` of the page `report`; with `inside` (the report of a frame's
        page and the element there), the element within that frame."""
        if element not in report["rects"]:
            raise StepFailed(f"{report['path']} has no {element}")
        x, y, w, h = report["rects"][element]
        if inside:
            frame_report, frame_element = inside
            fx, fy, fw, fh = frame_report["rects"][frame_element]
            x, y, w, h = x + 1 + fx, y + 1 + fy, fw, fh  # past the frame's border
        width, height = self.window_size()
        # The view fills the window below anything the window shows above it.
        left, top = width - report["width"], height - report["height"]
        subprocess.run(["xdotool", "mousemove", "--window", str(self.window), str(int(left + x + w / 2)),
                        str(int(top + y + h / 2)), "click", "1"], check=True, timeout=20)

    def screenshot(self, name):
        path = os.path.join(self.out, name)
        time.sleep(0.4)  # the click's repaint and a bubble's first frame
        subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
        return os.path.relpath(path)

    def notification(self, summary_prefix, after, timeout=30.0):
        return wait_until(f"a notification \"{summary_prefix}…\"", lambda: next(
            (n for n in self.demo.desktop_records("notification")
             if n["summary"].startswith(summary_prefix) and n["time"] > after), None), timeout)

    def launch(self, role, after, timeout=20.0):
        return wait_until(f"the {role} to open", lambda: next(
            (r for r in self.demo.app_launches(role) if r["time"] > after), None), timeout)

    def service_log(self, what, after, **fields):
        def find():
            with self.service._lock:
                return next((e for e in self.service.log if e["what"] == what and e["time"] > after
                             and all(e.get(k) == v for k, v in fields.items())), None)
        return find

    # Steps: each returns the line to print, or raises StepFailed.

    def step_calendar(self):
        report = self.layout("/calendar", signedIn="no")
        self.find_window()
        self.wait_drawn()
        shot = self.screenshot("1-calendar.png")
        events = sum(1 for k in report["rects"] if k.startswith("event-"))
        return f"calendar shown: {self.service.today:%B %Y}, {events} events, browsing as a guest ({shot})"

    def step_first_reminder(self):
        n = self.notification("Coming up:", 0, timeout=40)
        return f"notification shown: {n['summary']} · {n['body']} (sent by the service by itself after start)"

    def step_sign_in(self):
        t = time.monotonic()
        wall = time.time()
        self.click("sign-in", self.layout("/calendar"))
        opened = self.launch("browser", wall)
        if "error" in opened:
            raise StepFailed(f"the browser's sign-in failed: {opened['error']}")
        if urlsplit(opened["target"]).path != "/auth/desktop/start":
            raise StepFailed(f"the browser was opened on {opened['target']}, not the desktop start page")
        if not self.service.wait(self.service_log("sign-in prepared", t), 1):
            raise StepFailed("the window never loaded the desktop prepare page")
        if not self.service.wait(self.service_log("signed in", t), 20):
            raise StepFailed("the window never claimed the code from the tidewell:// link")
        report = self.layout("/calendar", after=t, signedIn="yes")
        shot = self.screenshot("2-signed-in.png")
        code = re.sub(r"code=.*", "code=…", opened["handed_back"])
        return (f"signed in as {report['state']['user']}: Sign in with Google → /auth/desktop/prepare in the window"
                f" → /auth/desktop/start in the browser → {code} → /auth/desktop/claim in the window ({shot})")

    def step_remind(self):
        # The service closed the guest's stream at the sign-in; the shell reconnects with Ada's cookie.
        if not self.service.wait(self.service_log("stream opened", 0, user="Ada Lovelace"), 30):
            raise StepFailed("the shell did not reconnect its event stream with the signed-in session")
        wall = time.time()
        self.click("remind", self.layout("/calendar", signedIn="yes"))
        n = self.notification("Reminder:", wall, timeout=20)
        shot = self.screenshot("3-notification.png")
        # A click on the bubble, as on a desktop: the notification server answers with the default
        # action, and the shell brings its window forward.
        bubble = wait_until("the reminder's bubble", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", re.escape(n["summary"])],
            capture_output=True, text=True).stdout.split(), 20)[0]
        subprocess.run(["xdotool", "mousemove", "--window", bubble, "40", "20", "click", "1"], check=True, timeout=20)
        wait_until("the click to reach the notification server", lambda: next(
            (r for r in self.demo.desktop_records("notification click") if r["id"] == n["id"]), None), 20)
        return (f"notification shown: {n['summary']} · {n['body']} "
                f"(asked with \"Remind me in 5 seconds\", sent on Ada's stream) ({shot}); clicked, it was "
                "answered with the default action")

    def saved_and_opened(self, after, index):
        launch = wait_until("the calendar app to open an invite", lambda: next(
            (r for r in self.demo.app_launches("calendar")[index:] if r["time"] > after), None), 20)
        path = unquote(urlsplit(launch["target"]).path) if launch["target"].startswith("file:") else launch["target"]
        if not os.path.isfile(path) or os.path.dirname(path) != self.demo.downloads:
            raise StepFailed(f"the calendar app was asked to open {path}, not a file in {self.demo.downloads}")
        return path

    def step_downloads(self):
        t = time.monotonic()
        self.click("event-standup", self.layout("/calendar"))
        event = self.layout("/events/standup", after=t)
        lines = [f"event page shown: {event['path']}"]
        names = []
        for index in (0, 1):
            # The shell opens at most one download unasked every 5 s; a person's second click comes
            # as late.
            if index:
                time.sleep(OPEN_SPACING)
            wall = time.time()
            self.click("ics", event)
            names.append(os.path.basename(self.saved_and_opened(wall, index)))
            lines.append(f"saved Tidewell demo/{names[-1]} and opened with the calendar app")
        if names[1] != names[0].replace(".ics", " (1).ics"):
            raise StepFailed(f"the second invite was saved as {names[1]}, not with \" (1)\"")
        t = time.monotonic()
        self.click("back", event)
        calendar = self.layout("/calendar", after=t)
        time.sleep(OPEN_SPACING)
        wall = time.time()
        self.click("export", calendar)
        shown = wait_until("the file manager to show the export", lambda: next(
            (r for r in self.demo.desktop_records("file manager") if r["time"] > wall), None), 20)
        path = shown["paths"][0]
        if not (os.path.isfile(path) and path.endswith(".csv") and "Harbour walk" in open(path).read()):
            raise StepFailed(f"the file manager was asked to show {path}, which is not the export")
        self.notification("Downloaded", wall)
        shot = self.screenshot("4-download.png")
        lines.append(f"saved Tidewell demo/{os.path.basename(path)} and showed it in the file manager ({shot})")
        return "\n".join(lines)

    def opened_externally(self, element, role, expected):
        wall = time.time()
        self.click(element, self.layout("/calendar"))
        opened = self.launch(role, wall)
        if opened["target"] != expected:
            raise StepFailed(f"the {role} was given {opened['target']}, not {expected}")
        return f"opened externally: {opened['target']} (in the {ROLE_NAMES[role]}; the window stayed on the calendar)"

    def step_outside_link(self):
        return self.opened_externally("outside", "browser", OUTSIDE_URL)

    def step_mail_link(self):
        return self.opened_externally("mail", "mail", MAIL_URL)

    def step_widget(self):
        calendar = self.layout("/calendar")
        widget = self.layout("/widget", host=WIDGET_HOST)
        t = time.monotonic()
        wall = time.time()
        self.click("widget", calendar, inside=(widget, "forecast"))
        opened = self.launch("browser", wall)
        if self.service.wait(self.service_log("widget", t, path="/forecast"), 0.1):
            raise StepFailed("the widget's link loaded in the window")
        return (f"frame from https://{WIDGET_HOST} loaded; its \"Full forecast\" could not take over the window: "
                f"opened externally: {opened['target']} (in the browser)")

    def step_unlisted_frame(self):
        self.layout("/calendar")
        if self.service.wait(self.service_log("unlisted", 0), 1.0):
            raise StepFailed(f"the frame from https://{UNLISTED_HOST} loaded")
        return f"frame from https://{UNLISTED_HOST} (not a listed frame origin) stayed empty: nothing of it was fetched"

    def step_sign_out(self):
        t = time.monotonic()
        self.click("sign-out-try", self.layout("/calendar", signedIn="yes"))
        self.layout("/calendar", after=t, signedIn="no")
        if not self.service.wait(self.service_log("stream opened", t, user=None), 30):
            raise StepFailed("the shell did not reconnect its stream after the sign-out")
        return "signed out: the service closed Ada's stream; the window reconnected as a guest"

    def step_no_warnings(self):
        warnings = self.demo.warnings()
        if warnings:
            raise StepFailed("the shell's log has warnings:\n    " + "\n    ".join(warnings))
        with self.service._lock:
            pages = sorted({e["path"] for e in self.service.log if e["what"] == "layout"})
        return f"pages loaded without a warning in the shell's log: {', '.join(pages)}"

    STEPS = (
        ("calendar", step_calendar),
        ("reminder after start", step_first_reminder),
        ("sign-in", step_sign_in),
        ("notification", step_remind),
        ("downloads", step_downloads),
        ("outside link", step_outside_link),
        ("mail link", step_mail_link),
        ("third-party widget", step_widget),
        ("unlisted frame", step_unlisted_frame),
        ("sign-out", step_sign_out),
        ("clean log", step_no_warnings),
    )

    def run(self):
        failed = []
        for name, step in self.STEPS:
            if self.demo.shell.poll() is not None:
                failed.append(name)
                print(f"FAILED {name}: the shell has exited with status {self.demo.shell.returncode}", flush=True)
                continue
            try:
                print(step(self), flush=True)
            except (StepFailed, subprocess.SubprocessError, OSError, KeyError) as e:
                failed.append(name)
                print(f"FAILED {name}: {e}", flush=True)
        took = time.monotonic() - self.started
        worked = len(self.STEPS) - len(failed)
        if failed:
            print(f"Tour: {worked} of {len(self.STEPS)} steps worked, failed: {', '.join(failed)} ({took:.0f} s)")
        else:
            print(f"Tour: all {len(self.STEPS)} steps worked ({took:.0f} s). Screenshots in {os.path.relpath(self.out)}/")
        return not failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--tour", metavar="OUT", help="run the scripted tour, screenshots into OUT")
    args = parser.parse_args()
    # With a display the shell's log runs along in the terminal, one line per event; the tour keeps
    # it in OUT/shell.log.
    args.show_log = not args.tour
    # A closed terminal ends the demo as Ctrl-C does, through the clean-up below.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(1))
    if args.tour:
        os.makedirs(args.tour, exist_ok=True)

    demo = Demo(args)
    ok = False
    try:
        demo.start()
        print(f"Started: the demo calendar service at https://{args.host} (and the widget's site "
              f"https://{WIDGET_HOST}), in the demo's own network namespace")
        print(f"Started: Tidewell ({os.path.join(args.build, 'src', 'tidewell')}), pid {demo.shell.pid}")
        print("Started: the demo's notification server, file manager, browser, mail and calendar apps "
              "(on a private session bus and in the demo's own XDG folders)")
        print(f"Downloads go to: {demo.downloads}")
        if args.tour:
            print("No display: touring every feature on a virtual display.")
            ok = Tour(demo, args.tour).run()
        else:
            print(THINGS_TO_TRY)
            print("Close the window to end the demo. The shell's log follows.", flush=True)
            ok = demo.shell.wait() == 0
    except KeyboardInterrupt:
        ok = True
    finally:
        demo.stop()
        demo.cleanup(keep_log_in=args.tour)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
