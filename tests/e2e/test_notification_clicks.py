"""A click on a notification brings the window to the front under a real window manager, for the
stream's notifications and the page's alike, while another program has the focus."""

import queue

import pytest

from standin import Response, page
from test_notifications import COMMAND_SCRIPT, EventStreams, NotificationServer


@pytest.fixture
def clickable(shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path, actions=True)
    yield server
    server.stop()


def test_clicking_a_notification_makes_the_window_active(launch, standin, clickable, window_manager):
    streams = EventStreams(standin)
    commands = queue.Queue()
    standin.routes["/calendar"] = lambda r: Response(
        200, page("Tidewell", "<h1>Calendar</h1>" + COMMAND_SCRIPT),
        {"Set-Cookie": "tidewell_session=alice; Path=/; Secure; HttpOnly"})
    standin.routes["/command"] = lambda r: Response(
        200, commands.get_nowait() if not commands.empty() else "", content_type="text/plain")
    shell = launch({"TIDEWELL_LOG": "debug"})
    window = shell.wait_for_window()
    shell.wait_for_line("notification stream connected")
    streams.notify({"title": "Stand-up", "body": "now"})
    clickable.wait_for(1)
    commands.put("window.__TIDEWELL__.invoke('plugin:notification|notify', {options: {title: 'From the page'}})")
    got = clickable.wait_for(2)
    assert [n["summary"] for n in got] == ["Stand-up", "From the page"]

    for notification in got:
        other = window_manager.other_window()
        assert window_manager.active_window() == other
        clickable.click(notification["id"])
        window_manager.wait_active(window)
