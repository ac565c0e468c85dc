"""Fixtures for end-to-end tests of the real tidewell binary.

The whole pytest session runs inside tests/e2e/service-namespace under xvfb-run (see tests/e2e/run):
the stand-in service listens on 127.0.0.1:443, and each test gets its own HOME, XDG folders and
session bus.
"""

import json
import os
import re
import signal
import subprocess
import threading
import time

import pytest

from standin import StandIn

LINE_RE = re.compile(
    r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (TRACE|DEBUG| INFO| WARN|ERROR) [^ :]+(:[^ :]+)*: .*$")


CATALOGUE_PATH = os.path.join(os.path.dirname(__file__), "..", "..", "src", "core", "log", "catalogue.json")
ANSI_RE = re.compile(r"\x1b\[[0-9;]*m")


# A field's value runs to the next field of the catalogue's names: a line with a field the event
# does not have, or with its fields in another order, matches no event.
FIELD_VALUE = r"((?:(?! (?:url|path|error|status)=).)*)"


def catalogue_patterns():
    """One pattern per event of the log's catalogue: its level, its message, then exactly its fields
    in their order, each present (an empty value included)."""
    with open(CATALOGUE_PATH) as f:
        events = json.load(f)
    patterns = []
    for event in events:
        fields = "".join(f" {re.escape(name)}={FIELD_VALUE}" for name in event["fields"])
        patterns.append(re.compile(rf"^[^ ]+ +{event['level']} tidewell_desktop_lib: {re.escape(event['message'])}"
                                   rf"{fields}$"))
    return patterns


def lines_outside_the_catalogue(lines, patterns):
    out = []
    for line in lines:
        text = ANSI_RE.sub("", line).rstrip("\n")
        if " tidewell_desktop_lib: " in text and not any(p.match(text) for p in patterns):
            out.append(text)
    return out


@pytest.fixture(scope="session")
def log_catalogue():
    return catalogue_patterns()


@pytest.fixture(scope="session")
def build():
    build_dir = os.environ["TIDEWELL_BUILD_DIR"]
    with open(os.path.join(build_dir, "e2e-config.json")) as f:
        return json.load(f)


@pytest.fixture(autouse=True)
def neutral_display():
    """Each test starts on a display as a fresh X server leaves it: the keyboard focus follows the
    pointer, and the pointer rests in the middle of the screen. The display runs with -noreset (see
    tests/e2e/run), so a focus or pointer move of an earlier test would otherwise remain."""
    from Xlib import X, display
    d = display.Display()
    try:
        screen = d.screen()
        d.set_input_focus(X.PointerRoot, X.RevertToPointerRoot, X.CurrentTime)
        screen.root.warp_pointer(screen.width_in_pixels // 2, screen.height_in_pixels // 2)
        d.sync()
    finally:
        d.close()


@pytest.fixture(scope="session")
def standin_server(build):
    server = StandIn(build["host"], os.environ["TIDEWELL_E2E_CERTS"], ports=(443, 8443)).start()
    yield server
    server.stop()


@pytest.fixture
def standin(standin_server):
    standin_server.reset()
    yield standin_server
    standin_server.reset()


# The tests' own session bus configuration: it starts the accessibility bus and no other service.
SESSION_BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "session-bus", "session.conf")


class SessionBus:
    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", f"--config-file={SESSION_BUS_CONFIG}", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def session_bus():
    bus = SessionBus()
    yield bus
    bus.stop()


# Where GIO looks for the machine's own data when XDG_DATA_DIRS is unset.
SYSTEM_DATA_DIRS = ("/usr/local/share", "/usr/share")


@pytest.fixture(scope="session")
def system_dirs(tmp_path_factory):
    """XDG_DATA_DIRS and XDG_CONFIG_DIRS for the shell that show it none of the machine's applications.

    GIO finds the handler of a URL or file type through the applications folders of the data
    directories and the mimeapps.list files of the config directories; a browser installed on the
    machine would otherwise become the handler of every web link the tests open. Each system data
    folder is mirrored by links to all it holds but its applications folder, so the MIME database,
    GSettings schemas, icons and dictionaries stay what the machine has, and the config directory is
    empty: a test's handlers are only those it registers in its own XDG_DATA_HOME/XDG_CONFIG_HOME.
    """
    root = tmp_path_factory.mktemp("system")
    data_dirs = []
    for index, source in enumerate(SYSTEM_DATA_DIRS):
        mirror = root / f"data-{index}"
        mirror.mkdir()
        if os.path.isdir(source):
            for name in os.listdir(source):
                if name != "applications":
                    (mirror / name).symlink_to(os.path.join(source, name))
        data_dirs.append(str(mirror))
    config = root / "config"
    config.mkdir()
    return {"XDG_DATA_DIRS": ":".join(data_dirs), "XDG_CONFIG_DIRS": str(config)}


@pytest.fixture
def shell_env(tmp_path, session_bus, system_dirs):
    home = tmp_path / "home"
    env = {
        "PATH": os.environ["PATH"],
        "HOME": str(home),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_STATE_HOME": str(home / ".local/state"),
        "XDG_RUNTIME_DIR": str(tmp_path / "runtime"),
        **system_dirs,
        "DBUS_SESSION_BUS_ADDRESS": session_bus.address,
        "NO_COLOR": "1",
        "LANG": "C.UTF-8",
        # No renderer is forced: on Xvfb's software GL the shell draws with cairo by itself, as it
        # does for a user without a GPU.
    }
    # The sanitizer settings reach a shell built with them (scripts/test-asan-shell).
    for key in ("DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        os.makedirs(env[key], exist_ok=True)
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


# A window manager configuration with no key or mouse bindings of its own, so that every key a test
# types reaches the window under test; new windows take the focus, as on a desktop.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
"""


def window_property(window_id, name):
    """The value of property `name` of a window (the root window when `window_id` is None); None when
    the window lacks it or no longer exists."""
    from Xlib import X, display, error
    d = display.Display()
    try:
        window = d.screen().root if window_id is None else d.create_resource_object("window", window_id)
        prop = window.get_full_property(d.intern_atom(name), X.AnyPropertyType)
        return prop.value if prop is not None else None
    except error.BadWindow:
        return None
    finally:
        d.close()


class WindowManager:
    """openbox on the test display: focus, activation, maximising and decorations as on a desktop."""

    def __init__(self, tmp_path):
        home = tmp_path / "openbox"
        (home / "config").mkdir(parents=True, exist_ok=True)
        rc = home / "config" / "rc.xml"
        rc.write_text(OPENBOX_RC)
        env = {"PATH": os.environ["PATH"], "HOME": str(home), "XDG_CONFIG_HOME": str(home / "config"),
               "XDG_CACHE_HOME": str(home / "cache"), "XDG_DATA_HOME": str(home / "data")}
        for key in ("DISPLAY", "XAUTHORITY"):
            if key in os.environ:
                env[key] = os.environ[key]
        self.process = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(rc)], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._others = []
        deadline = time.monotonic() + 20
        while not self._running():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("openbox did not start on the test display")
            time.sleep(0.05)

    def _root_property(self, name):
        value = window_property(None, name)
        return list(value) if value is not None else None

    def _running(self):
        # An EWMH window manager announces itself through this property once it manages the screen;
        # the window it names carries the same property naming itself. The display is not reset
        # between tests, so the root may still name the check window of a window manager that has
        # left: only a live check window counts.
        check = self._root_property("_NET_SUPPORTING_WM_CHECK")
        if not check:
            return False
        return list(window_property(check[0], "_NET_SUPPORTING_WM_CHECK") or []) == check[:1]

    def active_window(self):
        value = self._root_property("_NET_ACTIVE_WINDOW")
        return value[0] if value else 0

    def wait_active(self, window_id, timeout=20.0):
        """Waits until `window_id` (the client window) is the active window."""
        deadline = time.monotonic() + timeout
        while self.active_window() != window_id:
            if time.monotonic() > deadline:
                raise AssertionError(f"window {window_id:#x} is not active; active: {self.active_window():#x}")
            time.sleep(0.05)

    def activate(self, window_id):
        """Gives `window_id` the focus as a user clicking it would, so that typed keys reach it."""
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window_id)], check=True, timeout=20)
        self.wait_active(window_id)

    def maximize(self, window_id):
        """Asks the window manager to maximise the window, as its title bar button does."""
        from Xlib import X, display, protocol
        d = display.Display()
        try:
            window = d.create_resource_object("window", window_id)
            state = d.intern_atom("_NET_WM_STATE")
            add = 1
            event = protocol.event.ClientMessage(
                window=window, client_type=state,
                data=(32, [add, d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                           d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
            d.screen().root.send_event(event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
            d.sync()
        finally:
            d.close()

    def is_maximized(self, window_id):
        from Xlib import X, display
        d = display.Display()
        try:
            window = d.create_resource_object("window", window_id)
            prop = window.get_full_property(d.intern_atom("_NET_WM_STATE"), X.AnyPropertyType)
            states = set(prop.value) if prop is not None else set()
            return {d.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                    d.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")} <= states
        finally:
            d.close()

    def other_window(self):
        """Opens a window of another program, which takes the focus; returns its id."""
        from Xlib import X, display
        d = display.Display()
        screen = d.screen()
        window = screen.root.create_window(50, 50, 300, 200, 0, screen.root_depth, X.InputOutput,
                                           background_pixel=screen.white_pixel)
        window.set_wm_name("another program")
        window.map()
        d.sync()
        self._others.append(d)
        self.wait_active(window.id)
        return window.id

    def stop(self):
        for d in self._others:
            d.close()
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


@pytest.fixture
def window_manager(tmp_path):
    """openbox on the test display for this test only; tests without it run with no window manager."""
    wm = WindowManager(tmp_path)
    yield wm
    wm.stop()


# The background colour of the stand-in's pages (red, green, blue).
PAGE_BACKGROUND = (0xf4, 0xf8, 0xfb)


def wait_for_page_drawn(window, timeout=30.0):
    """Waits until the window shows a stand-in page: a page that has loaded may not be drawn yet,
    and keys typed before it is are lost."""
    from Xlib import X, display
    deadline = time.monotonic() + timeout
    while True:
        d = display.Display()
        try:
            w = d.create_resource_object("window", window)
            geometry = w.get_geometry()
            pixel = w.get_image(geometry.width - 20, geometry.height - 20, 1, 1, X.ZPixmap, 0xffffffff).data
        finally:
            d.close()
        if (pixel[2], pixel[1], pixel[0]) == PAGE_BACKGROUND:
            return
        if time.monotonic() > deadline:
            raise AssertionError(f"the page was not drawn; the window shows {tuple(pixel[2::-1])}")
        time.sleep(0.1)



def descendants(pid):
    """(pid, program) of every process below `pid`, however deep (bubblewrap puts the sandboxed web
    process in a session of its own); `program` is the base name of its executable, as bytes."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                program = os.path.basename(f.read().split(b"\0")[0])
        except (OSError, ValueError, IndexError):
            continue  # gone meanwhile
        children.setdefault(parent, []).append((int(entry), program))
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child[0])
    return found

class Shell:
    """One running tidewell process and what it wrote."""

    def __init__(self, binary, env, args=()):
        self.process = subprocess.Popen([binary, *args], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)
        self.lines = []
        self.stderr = b""
        self._cond = threading.Condition()
        self._reader = threading.Thread(target=self._read_stdout, daemon=True)
        self._reader.start()
        self._err_reader = threading.Thread(target=self._read_stderr, daemon=True)
        self._err_reader.start()

    def _read_stdout(self):
        for raw in self.process.stdout:
            with self._cond:
                self.lines.append(raw.decode("utf-8", "replace"))
                self._cond.notify_all()

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def wait_for_line(self, pattern, timeout=20.0):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self.lines:
                    if regex.search(line):
                        return line
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"no log line matching {pattern!r}; got:\n{''.join(self.lines)}")
                self._cond.wait(remaining)

    def our_lines(self):
        with self._cond:
            return [l for l in self.lines if " tidewell_desktop_lib: " in l]

    def wait_exit(self, timeout=30.0):
        status = self.process.wait(timeout=timeout)
        self._reader.join(timeout=5)
        self._err_reader.join(timeout=5)
        return status

    def window_ids(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "."],
                             capture_output=True, text=True).stdout
        return [int(w) for w in out.split()]

    def wait_for_window(self, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ids = self.window_ids()
            if ids:
                return ids[0]
            time.sleep(0.1)
        raise AssertionError("the shell showed no window")

    def dominant_color(self, window_id):
        """The colour most of the window shows now, as (r, g, b): the page's background."""
        from collections import Counter
        from Xlib import X, display
        d = display.Display()
        try:
            window = d.create_resource_object("window", window_id)
            geometry = window.get_geometry()
            image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff)
        finally:
            d.close()
        data = image.data
        pixels = Counter(data[i:i + 3] for i in range(0, len(data) - 3, 4 * 97))
        blue, green, red = pixels.most_common(1)[0][0]
        return red, green, blue

    def wait_for_color(self, window_id, color, timeout=20.0):
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            seen = self.dominant_color(window_id)
            if seen == color:
                return
            time.sleep(0.2)
        raise AssertionError(f"the window shows {seen}, not {color}")

    def web_processes(self):
        """The pids of the shell's web content processes: its descendants that run WebKitWebProcess
        itself. In WebKit's sandbox that is a child of bubblewrap, which gives it a session of its
        own (WebKitGTK 2.54 does), so neither the shell's session nor a command line that merely
        names the program (bubblewrap's own) finds it."""
        return [pid for pid, program in descendants(self.process.pid) if program == b"WebKitWebProcess"]

    def close_window(self, window_id, patience=30.0):
        """Asks the window to close the way a window manager does (WM_DELETE_WINDOW), again every
        few seconds while the process runs, as a user would click close again."""
        from Xlib import X, display, error, protocol
        deadline = time.monotonic() + patience
        while self.process.poll() is None and time.monotonic() < deadline:
            d = display.Display()
            try:
                window = d.create_resource_object("window", window_id)
                delete = d.intern_atom("WM_DELETE_WINDOW")
                event = protocol.event.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                                                     data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                window.send_event(event, event_mask=X.NoEventMask)
                d.sync()
            except error.XError:
                break  # the window is already gone
            finally:
                d.close()
            try:
                self.process.wait(timeout=3)
            except subprocess.TimeoutExpired:
                pass

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        # WebKit's helper processes live in the same session; end any left behind.
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


class Recorder:
    """A default handler for web and mail links that writes down every URL it is asked to open."""

    SCHEMES = ("x-scheme-handler/https", "x-scheme-handler/http", "x-scheme-handler/mailto")

    def __init__(self, env, tmp_path, types=SCHEMES, name="tidewell-test-recorder", then=""):
        """`then` is shell script run after recording, with the URL in $1 (a browser's behaviour)."""
        self.log = tmp_path / f"{name}.log"
        self.log.touch()
        script = tmp_path / f"{name}.sh"
        script.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.log}'\n{then}\n")
        script.chmod(0o755)
        apps = os.path.join(env["XDG_DATA_HOME"], "applications")
        os.makedirs(apps, exist_ok=True)
        with open(os.path.join(apps, f"{name}.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Recorder\nExec={script} %u\n"
                    f"MimeType={';'.join(types)};\nNoDisplay=true\n")
        mimeapps = os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list")
        existing = open(mimeapps).read() if os.path.exists(mimeapps) else ""
        if "[Default Applications]" not in existing:
            existing += "[Default Applications]\n"
        existing += "".join(f"{t}={name}.desktop\n" for t in types)
        with open(mimeapps, "w") as f:
            f.write(existing)

    def opened(self):
        return [l for l in self.log.read_text().splitlines() if l]

    def wait_for(self, url, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if url in self.opened():
                return
            time.sleep(0.05)
        raise AssertionError(f"{url} was not opened externally; opened: {self.opened()}")


@pytest.fixture
def recorder(shell_env, tmp_path):
    return Recorder(shell_env, tmp_path)


@pytest.fixture
def launch(build, shell_env, log_catalogue):
    """launch(env_overrides=None, args=()) starts the shell; every shell is stopped after the test,
    and every line of ours it logged must be an event of the log's catalogue."""
    shells = []

    def _launch(env_overrides=None, args=()):
        env = dict(shell_env)
        for key, value in (env_overrides or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        shell = Shell(build["binary"], env, args)
        shells.append(shell)
        return shell

    yield _launch
    for shell in shells:
        shell.stop()
    strays = [l for shell in shells for l in lines_outside_the_catalogue(shell.lines, log_catalogue)]
    if strays:
        pytest.fail("log lines outside the catalogue (src/core/log/catalogue.json):\n" + "\n".join(strays))
