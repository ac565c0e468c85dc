"""The shell starts, opens its one window on the start page, and ends when it is closed."""

import re
import subprocess

import pytest

from conftest import LINE_RE
from standin import Response


def test_window_opens_on_start_page_with_title_size_and_page_flag(launch, standin):
    shell = launch()
    request = standin.wait_for_request("/calendar")
    assert request["target"] == "/calendar"
    report = standin.wait_for_report(kind="load", page="/calendar")
    assert report["flag"] is True
    assert (report["innerWidth"], report["innerHeight"]) == (1200, 820)

    window = shell.wait_for_window()
    name = subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True).stdout
    assert name.strip() == "Tidewell"
    # The desktop matches the window to its entry by class and shows the application icon.
    from Xlib import display
    d = display.Display()
    x_window = d.create_resource_object("window", window)
    assert x_window.get_wm_class()[0] == "app.tidewell.desktop", x_window.get_wm_class()
    icon = x_window.get_full_property(d.intern_atom("_NET_WM_ICON"), 0)
    assert icon is not None and len(icon.value) > 2
    d.close()


def test_window_cannot_be_made_smaller_than_its_minimum(launch, standin):
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    subprocess.run(["xdotool", "windowsize", str(window), "300", "200"], check=True)
    subprocess.run(["xdotool", "windowsize", str(window), "1000", "700"], check=True)
    # The page reports each resize; once it has seen the last size asked for, whatever size the
    # window was asked for before, the page never saw less than the minimum inner size.
    standin.wait_for_report(kind="resize", innerWidth=1000, innerHeight=700)
    sizes = [(r["innerWidth"], r["innerHeight"]) for r in standin.reports if r["kind"] == "resize"]
    assert all(w >= 880 and h >= 600 for w, h in sizes), sizes


def test_page_flag_is_set_after_reload_and_navigation(launch, standin):
    standin.add_page("/reload-then-navigate", """
      <script>
        const visits = Number(sessionStorage.getItem('visits') || 0) + 1;
        sessionStorage.setItem('visits', visits);
        // Leaves only once the stand-in has this load's report: on a loaded machine a report still
        // in flight would be cancelled by the navigation.
        tidewellLoaded.then(() => {
          if (visits === 1) location.reload(); else location.href = '/other';
        });
      </script>""")
    standin.routes["/calendar"] = standin.routes["/reload-then-navigate"]
    launch()
    standin.wait_for_report(kind="load", page="/other")
    loads = [r for r in standin.reports if r["kind"] == "load"]
    assert [r["page"] for r in loads] == ["/calendar", "/calendar", "/other"]
    assert all(r["flag"] is True for r in loads), loads


def test_closing_the_window_ends_the_process_with_status_0(launch, standin):
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    shell.close_window(shell.wait_for_window())
    assert shell.wait_exit() == 0


def test_failing_to_create_the_window_exits_101_with_a_message(launch, standin):
    # The web view's data folder cannot be created below a regular file.
    shell = launch({"XDG_DATA_HOME": "/dev/null/data"})
    assert shell.wait_exit() == 101
    assert b"failed to set up the Tidewell desktop shell" in shell.stderr
    assert b"/dev/null/data" in shell.stderr
    assert not any(r["path"] == "/calendar" for r in standin.requests)


def test_no_display_exits_101_with_a_message(launch, standin):
    shell = launch({"DISPLAY": None, "WAYLAND_DISPLAY": None})
    assert shell.wait_exit() == 101
    assert b"error while running the Tidewell desktop shell" in shell.stderr


def test_platform_records_share_the_log_format_and_filter(launch, standin):
    # Under the most verbose filter GLib, GIO and GTK records appear, each one line in the shell's
    # format under its own domain; colour is on unless NO_COLOR is set.
    shell = launch({"TIDEWELL_LOG": "trace", "NO_COLOR": None})
    standin.wait_for_report(kind="load", page="/calendar")
    shell.close_window(shell.wait_for_window())
    assert shell.wait_exit() == 0
    assert shell.lines, "no platform records at trace level"
    ansi = re.compile(r"\x1b\[[0-9;]*m")
    for line in shell.lines:
        assert "\x1b[2m" in line, line
        assert LINE_RE.match(ansi.sub("", line.rstrip("\n"))), line

    quiet = launch({"NO_COLOR": "1"})
    standin.wait_for_report(kind="load", page="/calendar")
    quiet.close_window(quiet.wait_for_window())
    assert quiet.wait_exit() == 0
    assert not any(" DEBUG " in l or "TRACE" in l for l in quiet.lines), quiet.lines
    assert all("\x1b[" not in l for l in quiet.lines)


def send_close_once(window_id):
    """One close request, as a window manager sends it when the user clicks the close button."""
    from Xlib import X, display, protocol
    d = display.Display()
    try:
        window = d.create_resource_object("window", window_id)
        event = protocol.event.ClientMessage(
            window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
            data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()
    finally:
        d.close()


def close_right_after_start(shell, standin):
    return shell.wait_for_window()


def close_during_a_load(shell, standin):
    import queue
    standin.add_page("/calendar", "<script>tidewellLoaded.then(() => { location.href = '/slow'; });</script>")
    standin.routes["/slow"] = lambda r: Response(200, stream=queue.Queue())  # never answers in full
    window = shell.wait_for_window()
    standin.wait_for_request("/slow")
    return window


def close_right_after_a_reload(shell, standin):
    window = shell.wait_for_window()
    standin.wait_for_report(kind="load", page="/calendar")
    # F5 as a user presses it: with no window manager the keyboard follows the pointer, which
    # rests over the window.
    subprocess.run(["xdotool", "key", "F5"], check=True)
    standin.wait_for("requests", lambda rs: len([r for r in rs if r["path"] == "/calendar"]) == 2)
    return window


@pytest.mark.parametrize("moment", [close_right_after_start, close_during_a_load, close_right_after_a_reload],
                         ids=["right after start", "during a load", "right after a reload"])
def test_one_close_request_ends_the_process_without_a_window_manager(launch, standin, moment):
    # The request is sent once: a window that lets one go unanswered stays open for a user who
    # clicked close.
    for attempt in range(4):
        standin.reset()
        shell = launch()
        window = moment(shell, standin)
        send_close_once(window)
        try:
            status = shell.wait_exit(timeout=15)
        except subprocess.TimeoutExpired:
            pytest.fail(f"attempt {attempt + 1}: the window was asked to close and the process still runs")
        assert status == 0
