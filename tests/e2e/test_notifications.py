"""Native notifications from the service's event stream, authenticated with the web view's cookies."""

import datetime
import json
import os
import queue
import subprocess
import threading
import time

import pytest

from conftest import window_property
from standin import Response, page

STREAM = "/api/v1/notifications/stream"
HERE = os.path.dirname(__file__)


class EventStreams:
    """The stream endpoint of the stand-in: answers with `status`, records each request's cookies,
    and lets the test push event-stream text into the open stream or close it."""

    def __init__(self, standin):
        self.status = 200
        self.headers = {}
        self.connections = []  # (cookie header, queue) per request
        self._lock = threading.Condition()
        standin.routes[STREAM] = self._handle

    def _handle(self, request):
        q = queue.Queue()
        with self._lock:
            self.connections.append((request["headers"].get("Cookie"), q, request))
            self._lock.notify_all()
        if self.status != 200:
            return Response(self.status, "no", dict(self.headers), content_type="text/plain")
        q.put(b": welcome\n\n")
        return Response(200, headers={"Content-Type": "text/event-stream"}, content_type=None, stream=q)

    def wait_for_connection(self, count=1, timeout=30.0):
        deadline = time.monotonic() + timeout
        with self._lock:
            while len(self.connections) < count:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(f"only {len(self.connections)} stream requests, wanted {count}")
                self._lock.wait(remaining)
            return self.connections[count - 1]

    def send(self, text, connection=-1):
        self.connections[connection][1].put(text.encode())

    def notify(self, payload, connection=-1):
        data = payload if isinstance(payload, str) else json.dumps(payload)
        self.send("event: notification\n" + "".join(f"data: {l}\n" for l in data.split("\n")) + "\n", connection)

    def close(self, connection=-1):
        self.connections[connection][1].put(None)


class NotificationServer:
    def __init__(self, env, tmp_path, markup=True, actions=False, delay=0.0):
        self.record = tmp_path / "notifications.jsonl"
        self.record.touch()
        args = ["/usr/bin/python3", os.path.join(HERE, "notification_recorder.py"), str(self.record)]
        if markup:
            args.append("--markup")
        if actions:
            args.append("--actions")
        if delay:
            args += ["--delay", str(delay)]
        self.process = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def _command(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "done"

    def click(self, notification_id, activation_token=""):
        """The user clicks the notification: the server invokes its default action, after sending
        the desktop's activation token when one is given."""
        self._command(f"click {notification_id} {activation_token}".rstrip())

    def close(self, notification_id):
        self._command(f"close {notification_id}")

    def received(self):
        return [json.loads(l) for l in self.record.read_text(encoding="utf-8").splitlines() if l]

    def wait_for(self, count, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            got = self.received()
            if len(got) >= count:
                return got
            time.sleep(0.05)
        raise AssertionError(f"received {self.received()}")

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def notifications(shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path)
    yield server
    server.stop()


@pytest.fixture
def streams(standin):
    return EventStreams(standin)


COMMAND_SCRIPT = """<script>
setInterval(() => fetch('/command').then(r => r.text()).then(t => { if (t) eval(t); }), 200);
</script>"""


@pytest.fixture
def signed_in(standin):
    """The start page signs the user in as alice; /command lets a test run script in the page."""
    commands = queue.Queue()
    standin.routes["/calendar"] = lambda r: Response(
        200, page("Tidewell", "<h1>Calendar</h1>" + COMMAND_SCRIPT),
        {"Set-Cookie": "tidewell_session=alice; Path=/; Secure; HttpOnly"})
    standin.routes["/command"] = lambda r: Response(
        200, commands.get_nowait() if not commands.empty() else "", content_type="text/plain")
    standin.routes["/sign-out"] = lambda r: Response(
        200, "", {"Set-Cookie": "tidewell_session=; Path=/; Max-Age=0; Secure; HttpOnly"}, content_type="text/plain")
    standin.routes["/switch"] = lambda r: Response(
        200, "", {"Set-Cookie": "tidewell_session=bob; Path=/; Secure; HttpOnly"}, content_type="text/plain")
    return commands


DEBUG = {"TIDEWELL_LOG": "debug"}


def test_events_become_native_notifications_exactly_as_sent(launch, standin, streams, notifications, signed_in):
    shell = launch(DEBUG)
    cookie, _, _ = streams.wait_for_connection()
    assert cookie == "tidewell_session=alice"
    shell.wait_for_line(r"  INFO tidewell_desktop_lib: notification stream connected$")
    streams.notify({"title": "Stand-up in 5 min", "body": "Room <b>4</b> & \"Ålesund\"\nbring notes",
                    "extra": {"nested": [1, 2]}})
    streams.notify('["Zoë\\u00e9", "plain"]')
    got = notifications.wait_for(2)
    assert got[0]["summary"] == "Stand-up in 5 min"
    # The server reads markup, so the body is escaped to show exactly what was sent.
    assert got[0]["body"] == "Room &lt;b&gt;4&lt;/b&gt; &amp; \"Ålesund\"\nbring notes"
    assert (got[0]["app_name"], got[0]["actions"], got[0]["timeout"]) == ("Tidewell", [], -1)
    # Named by the desktop entry and its icon, so a server shows the icon and groups them.
    assert got[0]["app_icon"] == "app.tidewell.desktop"
    assert got[0]["hints"] == {"desktop-entry": "app.tidewell.desktop", "category": "x-tidewell.calendar"}
    assert (got[1]["summary"], got[1]["body"]) == ("Zoëé", "plain")
    assert "alice" not in "".join(shell.lines)


def test_other_event_types_and_bad_payloads_keep_the_stream_open(launch, standin, streams, notifications, signed_in):
    shell = launch(DEBUG)
    streams.wait_for_connection()
    shell.wait_for_line("notification stream connected")
    streams.send("event: Notification\ndata: {\"title\":\"a\",\"body\":\"b\"}\n\n")
    streams.send("data: {\"title\":\"a\",\"body\":\"b\"}\n\n")
    streams.notify('{"title": "only a title"}')
    streams.notify({"title": "after", "body": "all that"})
    got = notifications.wait_for(1)
    assert [(n["summary"], n["body"]) for n in got] == [("after", "all that")]
    bad = shell.wait_for_line("notification stream: bad payload")
    assert " WARN tidewell_desktop_lib: notification stream: bad payload error=" in bad and "body" in bad
    assert len(streams.connections) == 1


@pytest.mark.parametrize("status,text", [(401, "401 Unauthorized"), (302, "302 Found")])
def test_refused_streams_back_off_and_redirects_are_not_followed(launch, standin, streams, notifications, signed_in,
                                                                  status, text):
    streams.status = status
    streams.headers = {"Location": "/sign-in"}
    shell = launch(DEBUG)
    line = shell.wait_for_line("notification stream: not connected")
    assert line.rstrip("\n").endswith(f"DEBUG tidewell_desktop_lib: notification stream: not connected status={text}")
    streams.wait_for_connection(2)
    assert not any(r["path"] == "/sign-in" for r in standin.requests)


def test_signing_out_and_switching_accounts_reconnect(launch, standin, streams, notifications, signed_in):
    shell = launch(DEBUG)
    streams.wait_for_connection()
    shell.wait_for_line("notification stream connected")

    signed_in.put("fetch('/switch')")
    standin.wait_for_request("/switch")
    streams.notify({"title": "for alice", "body": "not shown to bob"})
    cookie, _, second = streams.wait_for_connection(2)
    assert cookie == "tidewell_session=bob"
    shell.wait_for_line("notification stream: session changed, reconnecting")

    signed_in.put("fetch('/sign-out')")
    standin.wait_for_request("/sign-out")
    streams.notify({"title": "for bob", "body": "not shown after sign-out"})
    shell.wait_for_line("notification stream: no cookies, signed out")
    assert notifications.received() == []
    # The wait before each reconnection is the initial 2 s back-off, counted after the session check.
    first_close = next(r["time"] for r in standin.requests if r["path"] == "/switch")
    assert second["time"] - first_close >= 2.0


def test_a_stream_closed_after_each_event_reconnects_each_time(launch, standin, streams, notifications, signed_in):
    shell = launch(DEBUG)
    for n in range(1, 4):
        streams.wait_for_connection(n)
        streams.notify({"title": f"event {n}", "body": "then close"}, connection=n - 1)
        streams.close(connection=n - 1)
    got = notifications.wait_for(3)
    assert [n["summary"] for n in got] == ["event 1", "event 2", "event 3"]
    assert not any("notification stream ended" in l for l in shell.lines)


def test_without_a_notification_server_the_stream_goes_on(launch, standin, streams, signed_in):
    shell = launch(DEBUG)
    streams.wait_for_connection()
    shell.wait_for_line("notification stream connected")
    streams.notify({"title": "one", "body": "1"})
    line = shell.wait_for_line("could not show notification")
    assert line.rstrip("\n").endswith(
        "could not show notification error=The name org.freedesktop.Notifications was not provided by any .service files")
    streams.notify({"title": "two", "body": "2"})
    deadline = time.monotonic() + 20
    while len([l for l in shell.lines if "could not show notification" in l]) < 2:
        assert time.monotonic() < deadline, shell.lines
        time.sleep(0.05)
    assert len(streams.connections) == 1


def log_time(line):
    stamp = line.split(" ", 1)[0]
    return datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%fZ").timestamp()


def test_signed_out_attempts_send_no_request_and_wait_in_full(launch, standin, streams, notifications):
    shell = launch(DEBUG)
    standin.wait_for_report(kind="load", page="/calendar")
    deadline = time.monotonic() + 30
    while len(attempts := [l for l in shell.lines if "no cookies, signed out" in l]) < 3:
        assert time.monotonic() < deadline, shell.lines
        time.sleep(0.1)
    # Each line follows a cookie read; the back-off (2 s, then 4 s) lies wholly between two lines.
    gaps = [log_time(b) - log_time(a) for a, b in zip(attempts, attempts[1:])]
    assert gaps[0] >= 2.0 and gaps[1] >= 4.0, gaps
    assert streams.connections == []


def test_closing_the_window_stops_the_open_stream_and_ends_the_process(launch, standin, streams, notifications,
                                                                      signed_in):
    shell = launch(DEBUG)
    window = shell.wait_for_window()
    streams.wait_for_connection()
    shell.wait_for_line("notification stream connected")
    shell.close_window(window)
    assert shell.wait_exit(timeout=30) == 0
    assert shell.stderr == b"", shell.stderr


def test_a_silent_stream_is_checked_at_60_s_and_ends_at_90_s(launch, standin, streams, notifications, signed_in):
    # The stream opens and then nothing at all arrives: the session check at 60 s finds the session
    # unchanged and keeps the stream; 90 s after the last byte the read gives up and the client
    # reconnects 2 s later.
    shell = launch(DEBUG)
    streams.wait_for_connection()
    shell.wait_for_line("notification stream connected")
    ended = shell.wait_for_line("notification stream ended", timeout=120)
    assert ended.rstrip("\n").endswith(
        " INFO tidewell_desktop_lib: notification stream ended error=no data received for 90 seconds")
    assert not any("session changed" in l for l in shell.lines)
    streams.wait_for_connection(2, timeout=10)


FOCUS_SCRIPT = """<script>
addEventListener('focus', () => tidewellReport('focus'));
addEventListener('blur', () => tidewellReport('blur'));
</script>"""


class FocusThief:
    """A plain X window of the test's own that goes on top of the shell and takes the keyboard focus.

    Presenting the shell's window raises it and asks for the focus; without a window manager the X
    server may ignore the focus request when its timestamp is older than the thief's, but never the
    raise, so `shell_in_front` looks at both."""

    def __init__(self, standin):
        from Xlib import X, display
        self.standin = standin
        self.display = display.Display()
        screen = self.display.screen()
        self.window = screen.root.create_window(0, 0, 50, 50, 0, screen.root_depth,
                                                event_mask=X.FocusChangeMask)
        self.window.map()
        self.display.sync()
        self.focus_count = 0

    def take_focus(self):
        from Xlib import X
        self.window.raise_window()
        self.window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()
        time.sleep(0.5)  # lets a report of an earlier focus change land before counting
        self.focus_count = len([r for r in self.standin.reports if r["kind"] == "focus"])

    def shell_in_front(self, shell_window):
        """Whether the shell's window was raised above the thief or its page got the focus since."""
        children = [w.id for w in self.display.screen().root.query_tree().children]
        raised = children.index(shell_window) > children.index(self.window.id)
        return raised or len([r for r in self.standin.reports if r["kind"] == "focus"]) > self.focus_count

    def close(self):
        self.window.destroy()
        self.display.close()


def startup_id(window):
    """The startup notification id GTK last set on the window: the activation token it was shown with."""
    value = window_property(window, "_NET_STARTUP_ID")
    return value.decode() if value is not None else None


@pytest.fixture
def clickable_notifications(shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path, actions=True)
    yield server
    server.stop()


def test_clicking_a_notification_brings_the_window_back_until_it_closes(launch, standin, streams,
                                                                         clickable_notifications, signed_in):
    standin.routes["/calendar"] = lambda r: Response(
        200, page("Tidewell", "<h1>Calendar</h1>" + COMMAND_SCRIPT + FOCUS_SCRIPT),
        {"Set-Cookie": "tidewell_session=alice; Path=/; Secure; HttpOnly"})
    shell = launch(DEBUG)
    window = shell.wait_for_window()
    streams.wait_for_connection()
    shell.wait_for_line("notification stream connected")
    streams.notify({"title": "Stand-up", "body": "now"})
    signed_in.put("window.__TIDEWELL__.invoke('plugin:notification|notify', {options: {title: 'From the page'}})")
    got = clickable_notifications.wait_for(2)
    # The server advertises actions, so each notification carries the default action.
    assert [n["actions"] for n in got] == [["default", "Open"], ["default", "Open"]]

    thief = FocusThief(standin)
    try:
        # The first click comes with the desktop's activation token, which the window is presented
        # with; the second from a server that sends none.
        for notification, token in zip(got, ["tidewell-click-token-1", ""]):
            thief.take_focus()
            assert not thief.shell_in_front(window)
            clickable_notifications.click(notification["id"], token)
            deadline = time.monotonic() + 20
            while not thief.shell_in_front(window):
                assert time.monotonic() < deadline, f"clicking {notification['summary']!r} did not present the window"
                time.sleep(0.05)
            while token and startup_id(window) != token:
                assert time.monotonic() < deadline, f"the window was not presented with the token; {startup_id(window)!r}"
                time.sleep(0.05)

        # Once the server reports the notification closed, its click does nothing any more.
        clickable_notifications.close(got[0]["id"])
        time.sleep(1)
        thief.take_focus()
        clickable_notifications.click(got[0]["id"])
        time.sleep(2)
        assert not thief.shell_in_front(window)
    finally:
        thief.close()
    assert shell.process.poll() is None


PAGE_BURST = """<script>
tidewellLoaded.then(async () => {
  const calls = [];
  for (let i = 0; i < 40; i++) calls.push(window.__TIDEWELL__.invoke('plugin:notification|notify',
      {options: {title: 'burst ' + i}}).then(() => 'ok', (e) => String(e && e.message || e)));
  tidewellReport('burst', {outcomes: await Promise.all(calls)});
});
</script>"""


def test_a_burst_of_page_notifications_against_a_slow_server_is_capped(launch, standin, shell_env, tmp_path):
    slow = NotificationServer(shell_env, tmp_path, delay=3)
    try:
        standin.add_page("/calendar", PAGE_BURST)
        shell = launch()
        outcomes = standin.wait_for_report(kind="burst", timeout=40)["outcomes"]
        # Sixteen calls wait for the server at a time; the rest are refused at once, not queued.
        assert outcomes.count("ok") == 16
        assert set(outcomes) - {"ok"} == {"too many notifications are waiting for the notification server"}
        assert len(slow.received()) == 16
        assert shell.process.poll() is None
    finally:
        slow.stop()


def urgent(window):
    """Whether the window's WM_HINTS carry the urgency flag, which task bars show."""
    from Xlib import Xutil, display
    d = display.Display()
    try:
        hints = d.create_resource_object("window", window).get_wm_hints()
        return hints is not None and bool(hints.flags & Xutil.UrgencyHint)
    finally:
        d.close()


def wait_urgent(window, wanted, timeout=20.0):
    deadline = time.monotonic() + timeout
    while urgent(window) != wanted:
        if time.monotonic() > deadline:
            raise AssertionError(f"the window's urgency is {urgent(window)}, not {wanted}")
        time.sleep(0.05)


def test_a_notification_marks_an_unfocused_window_until_it_is_focused(launch, standin, streams, notifications,
                                                                     signed_in, window_manager):
    shell = launch(DEBUG)
    window = shell.wait_for_window()
    streams.wait_for_connection()
    window_manager.other_window()
    assert not urgent(window)
    streams.notify({"title": "Stand-up in 5 min", "body": "Room 4"})
    notifications.wait_for(1)
    wait_urgent(window, True)
    # Focusing the window, as a click on its task bar entry does, clears the mark.
    window_manager.activate(window)
    wait_urgent(window, False)


def test_stream_events_dropped_while_the_server_is_behind_are_warned_once(launch, standin, streams, signed_in,
                                                                         shell_env, tmp_path):
    slow = NotificationServer(shell_env, tmp_path, delay=3)
    try:
        shell = launch()
        streams.wait_for_connection()
        # Two bursts, each past the sixteen calls that may wait for the server: each drops four
        # events, and the log says so once for the whole run.
        for burst in (1, 2):
            for i in range(20):
                streams.notify({"title": f"burst {burst} event {i}", "body": ""})
            slow.wait_for(16 * burst)
            time.sleep(4)  # every call answered
        assert len(slow.received()) == 32
        dropped = [l for l in shell.our_lines() if "dropped stream notifications" in l]
        assert [l.split(" tidewell_desktop_lib: ")[0].split()[-1] for l in dropped] == ["WARN"], dropped
    finally:
        slow.stop()


def test_the_page_back_after_an_outage_brings_the_stream_back_with_it(launch, standin, streams, notifications,
                                                                      signed_in):
    shell = launch(DEBUG)
    window = shell.wait_for_window()
    streams.wait_for_connection()
    standin.go_down()
    # F5 as a user presses it (the keyboard follows the pointer, which rests over the window): the
    # window shows the error page. Refused again and again, the stream backs off to 16 s and more.
    subprocess.run(["xdotool", "key", "F5"], check=True)
    shell.wait_for_line("page load failed", timeout=40)
    deadline = time.monotonic() + 60
    while len([l for l in shell.our_lines() if "notification stream: connect failed" in l
                or "notification stream: not connected" in l]) < 4:
        assert time.monotonic() < deadline, "the stream did not try four times"
        time.sleep(0.2)
    standin.come_up()
    subprocess.run(["xdotool", "key", "F5"], check=True)  # try again now
    shell.wait_for_line("page loaded again", timeout=30)
    # The stream comes back with the page, not when its back-off would have tried next; a reminder
    # sent then arrives.
    try:
        streams.wait_for_connection(2, timeout=10)
    except AssertionError as e:
        raise AssertionError(f"{e}; the shell's log:\n{''.join(shell.our_lines())}") from None
    streams.notify({"title": "Stand-up in 5 min", "body": "Room 4"}, connection=1)
    assert [n["summary"] for n in notifications.wait_for(1)] == ["Stand-up in 5 min"]
