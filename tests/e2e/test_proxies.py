"""The notification stream takes the desktop's proxy, like the web view: from the environment
variables, or from the desktop's proxy settings."""

import time

import pytest

from connect_proxy import ConnectProxy
from test_notifications import DEBUG, EventStreams, NotificationServer, signed_in  # noqa: F401

@pytest.fixture
def notifications(shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path)
    yield server
    server.stop()


@pytest.fixture
def streams(standin):
    return EventStreams(standin)


@pytest.fixture
def proxy():
    server = ConnectProxy(credentials=("alice", "s3cr3t-proxy-pass"))
    yield server
    server.stop()


def desktop_proxy_settings(tmp_path, port):
    """GNOME's proxy settings in GSettings' keyfile backend: a manual https proxy."""
    folder = tmp_path / "home/.config/glib-2.0/settings"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "keyfile").write_text(
        "[system/proxy]\nmode='manual'\n"
        f"[system/proxy/https]\nhost='127.0.0.1'\nport={port}\n")
    return {"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME"}


def proxy_environment(port):
    return {"https_proxy": f"http://alice:s3cr3t-proxy-pass@127.0.0.1:{port}", "XDG_CURRENT_DESKTOP": None}


@pytest.mark.parametrize("source", ["environment", "desktop settings"])
def test_the_stream_goes_through_the_desktops_proxy(launch, standin, streams, notifications, signed_in, proxy,
                                                    tmp_path, source):
    if source == "environment":
        overrides = proxy_environment(proxy.port)
    else:
        overrides = desktop_proxy_settings(tmp_path, proxy.port)
    if source == "desktop settings":
        # GNOME's settings keep credentials for the http proxy only; this https proxy asks for none.
        proxy.credentials = None
    shell = launch({**DEBUG, **overrides})
    _, _, request = streams.wait_for_connection()
    shell.wait_for_line(r"  INFO tidewell_desktop_lib: notification stream connected$")
    # The stream request itself came through one of the proxy's tunnels.
    assert request["peer"][1] in proxy.upstream_ports
    streams.notify({"title": "via the proxy", "body": "ok"})
    assert [n["summary"] for n in notifications.wait_for(1)] == ["via the proxy"]
    log = "".join(shell.lines)
    assert "not connected" not in log and "s3cr3t" not in log


def test_a_proxy_refusing_the_tunnel_is_a_failed_connection_and_backs_off(launch, standin, streams, notifications,
                                                                           signed_in, proxy):
    shell = launch({**DEBUG, **proxy_environment(proxy.port)})
    # The page signs in through the proxy; then the proxy refuses every tunnel.
    standin.wait_for_report(kind="load", page="/calendar")
    proxy.refuse = True
    if streams.connections:
        streams.close()
    first = shell.wait_for_line("notification stream: connect failed", timeout=30)
    assert " WARN tidewell_desktop_lib: notification stream: connect failed error=" in first and "403" in first
    deadline = time.monotonic() + 30
    while len([l for l in shell.lines if "connect failed" in l]) < 2:
        assert time.monotonic() < deadline, shell.lines
        time.sleep(0.1)
    log = "".join(shell.lines)
    assert "not connected" not in log and "s3cr3t" not in log
    assert len(proxy.refused) >= 2
