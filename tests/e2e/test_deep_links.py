"""tidewell:// links reach the window that started the sign-in, whether the shell runs or not."""

import json
import os
import subprocess
import time

from conftest import Recorder
from standin import Response, page
from test_notifications import FOCUS_SCRIPT, EventStreams, FocusThief, startup_id

CLAIM = "/auth/desktop/claim"


def xdg_default(env, mime="x-scheme-handler/tidewell"):
    return subprocess.run(["xdg-mime", "query", "default", mime], env=env, capture_output=True,
                          text=True).stdout.strip()


def test_the_scheme_is_registered_and_other_defaults_are_kept(launch, standin, shell_env):
    mimeapps = os.path.join(shell_env["XDG_CONFIG_HOME"], "mimeapps.list")
    with open(mimeapps, "w") as f:
        f.write("[Default Applications]\ntext/plain=editor.desktop\nx-scheme-handler/https=browser.desktop\n"
                "\n[Added Associations]\nimage/png=viewer.desktop;\n")
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    shell.wait_for_window()
    assert xdg_default(shell_env) == "app.tidewell.desktop.desktop"
    entry_path = os.path.join(shell_env["XDG_DATA_HOME"], "applications", "app.tidewell.desktop.desktop")
    entry = open(entry_path).read()
    assert f'Exec="{os.path.realpath(shell.process.args[0])}" %u' in entry
    # Made from the packaged entry's template: the same keys, and as valid.
    for key in ("GenericName=Calendar\n", "Keywords=", "StartupNotify=true\n", "MimeType=x-scheme-handler/tidewell;\n"):
        assert key in entry, entry
    validated = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True)
    assert validated.returncode == 0 and not validated.stdout.strip(), validated.stdout
    text = open(mimeapps).read()
    for kept in ("text/plain=editor.desktop", "x-scheme-handler/https=browser.desktop", "image/png=viewer.desktop;"):
        assert kept in text, text


def test_a_failed_registration_warns_once_and_the_shell_runs_on(launch, standin, shell_env):
    # The tests run as root, for whom a read-only folder is still writable: a file where the
    # applications folder belongs makes the registration fail the same way.
    with open(os.path.join(shell_env["XDG_DATA_HOME"], "applications"), "w") as f:
        f.write("not a folder")
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    warning = shell.wait_for_line("could not register the tidewell:// scheme")
    assert " WARN tidewell_desktop_lib: could not register the tidewell:// scheme error=" in warning
    assert len([l for l in shell.our_lines() if "could not register" in l]) == 1
    shell.close_window(shell.wait_for_window())
    assert shell.wait_exit() == 0


def test_a_link_launch_hands_the_link_to_the_running_shell(launch, standin):
    standin.add_page(CLAIM, "<p>claimed</p>")
    first = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    first.wait_for_window()
    second = launch(args=["tidewell://auth?code=abc123"])
    assert second.wait_exit() == 0
    request = standin.wait_for_request(CLAIM)
    assert request["target"] == f"{CLAIM}?code=abc123"
    standin.wait_for_report(kind="load", page=CLAIM)
    # The second process opened no window and loaded nothing.
    assert len([r for r in standin.requests if r["path"] == "/calendar"]) == 1


def signed_in_shell(launch, standin):
    """A running shell signed in to the service, with its notification stream connected."""
    streams = EventStreams(standin)
    standin.routes["/calendar"] = lambda r: Response(
        200, page("Tidewell", "<h1>Calendar</h1>"), {"Set-Cookie": "tidewell_session=alice; Path=/; Secure; HttpOnly"})
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    streams.wait_for_connection()
    return shell, window, streams


def test_a_link_too_long_to_hand_over_never_starts_a_second_shell(launch, standin):
    first, _, streams = signed_in_shell(launch, standin)
    windows = first.window_ids()
    second = launch(args=["tidewell://auth?code=" + "A" * 20000])
    assert second.wait_exit() == 0
    assert [l.rstrip("\n").split("  WARN ", 1)[-1] for l in second.our_lines()] == [
        "tidewell_desktop_lib: refused the launch link error=the link takes 20025 bytes to hand over, "
        "more than the 8192 a shell takes"], second.lines
    time.sleep(2)
    # One shell, one window, one stream: the second launch loaded nothing and claimed nothing.
    assert first.window_ids() == windows
    assert len([r for r in standin.requests if r["path"] == "/calendar"]) == 1
    assert len(streams.connections) == 1
    assert not any(r["path"] == CLAIM for r in standin.requests)
    assert first.process.poll() is None


def test_the_desktop_opens_links_in_the_running_shell(launch, standin, shell_env):
    standin.add_page(CLAIM, "<p>claimed</p>")
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    shell.wait_for_window()
    subprocess.run(["gio", "open", "tidewell://auth?code=from-gio"], env=shell_env, check=True, timeout=30)
    assert standin.wait_for_request(CLAIM)["target"] == f"{CLAIM}?code=from-gio"
    assert len(shell.window_ids()) == 1


def test_a_link_starts_the_shell_when_none_runs(launch, standin):
    standin.add_page(CLAIM, "<p>claimed</p>")
    launch(args=["tidewell://auth?code=cold-start"])
    report = standin.wait_for_report(kind="load", page=CLAIM)
    assert report["href"].endswith(f"{CLAIM}?code=cold-start")


def test_unrelated_links_bring_the_running_shell_to_the_front_and_are_ignored(launch, standin):
    standin.add_page("/calendar", FOCUS_SCRIPT)
    first = launch({"TIDEWELL_LOG": "debug"})
    standin.wait_for_report(kind="load", page="/calendar")
    window = first.wait_for_window()
    thief = FocusThief(standin)
    try:
        thief.take_focus()
        assert not thief.shell_in_front(window)
        second = launch(args=["tidewell://AUTH?code=abc"])
        assert second.wait_exit() == 0
        line = first.wait_for_line("ignoring an unrelated deep link")
        assert line.rstrip("\n").endswith("DEBUG tidewell_desktop_lib: ignoring an unrelated deep link "
                                          "url=tidewell://AUTH?code=REDACTED")
        deadline = time.monotonic() + 20
        while not thief.shell_in_front(window):
            assert time.monotonic() < deadline, "the running shell's window was not brought to the front"
            time.sleep(0.05)
    finally:
        thief.close()
    assert not any(r["path"] == CLAIM for r in standin.requests)


def test_a_claim_handed_over_in_any_spelling_never_logs_its_code(launch, standin, shell_env, build):
    first = launch({"TIDEWELL_LOG": "debug"})
    standin.wait_for_report(kind="load", page="/calendar")
    window = first.wait_for_window()
    host = build["host"]
    # The claim and what the service takes for it, as another program hands them over on the bus.
    links = [f"https://{host}{CLAIM}?code=handed-1", f"https://{host}/auth/desktop/%63laim?code=handed-2",
             f"HTTPS://{host.upper()}//auth/desktop/claim/?x=1;code=handed-3&y=2",
             f"https://{host}.{CLAIM}?CODE=handed-4"]
    subprocess.run(["gdbus", "call", "--session", "--dest", f"{build['identifier']}.DeepLinks",
                    "--object-path", "/app/tidewell/desktop/DeepLinks", "--method",
                    f"{build['identifier']}.DeepLinks.Open", json.dumps(links)],
                   env=shell_env, check=True, capture_output=True, timeout=30)
    # And as a launch's argument.
    second = launch({"TIDEWELL_LOG": "debug"}, args=[f"https://{host}{CLAIM}?code=handed-5"])
    assert second.wait_exit() == 0
    deadline = time.monotonic() + 20
    while len([l for l in first.our_lines() if "ignoring an unrelated deep link" in l]) < len(links):
        assert time.monotonic() < deadline, first.lines
        time.sleep(0.05)
    ignored = [l.rstrip("\n").split(" url=", 1)[1] for l in first.our_lines() if "ignoring an unrelated deep link" in l]
    assert ignored == [f"https://{host}{CLAIM}?code=REDACTED", f"https://{host}/auth/desktop/%63laim?code=REDACTED",
                       f"https://{host}//auth/desktop/claim/?x=1;code=REDACTED&y=2",
                       f"https://{host}.{CLAIM}?CODE=REDACTED"]
    first.close_window(window)
    assert first.wait_exit() == 0
    everything = "".join(first.lines + second.lines) + (first.stderr + second.stderr).decode("utf-8", "replace")
    assert "handed-" not in everything
    assert not any(r["path"] == CLAIM for r in standin.requests)


def test_the_whole_desktop_sign_in(launch, standin, shell_env, tmp_path):
    # The system browser: it opens the desktop sign-in start page and, as the service's sign-in
    # would, ends by opening the tidewell link.
    browser = Recorder(shell_env, tmp_path, name="browser",
                       then='case "$1" in *"/auth/desktop/start"*) gio open "tidewell://auth?code=chain42";; esac')
    streams = EventStreams(standin)
    standin.add_page("/calendar", "<script>tidewellLoaded.then(() => { location.href = '/oauth/google?next=%2Fcalendar'; });</script>")
    standin.add_page("/auth/desktop/prepare", "<script>tidewellLoaded.then(() => { location.href = '/auth/desktop/start?flow=desktop'; });</script>")
    standin.routes[CLAIM] = lambda r: Response(
        200, page("Tidewell", "<p>signed in</p>"), {"Set-Cookie": "tidewell_session=chain-user; Path=/; Secure; HttpOnly"})

    shell = launch({"TIDEWELL_LOG": "debug"})
    browser.wait_for(f"https://{standin.host}/auth/desktop/start?flow=desktop")
    assert standin.wait_for_request(CLAIM)["target"] == f"{CLAIM}?code=chain42"
    standin.wait_for_report(kind="load", page=CLAIM)
    cookie, _, _ = streams.wait_for_connection()
    assert cookie == "tidewell_session=chain-user"
    shell.wait_for_line("notification stream connected")
    assert len(shell.window_ids()) == 1


def focused_window():
    from Xlib import display
    d = display.Display()
    try:
        return d.get_input_focus().focus
    finally:
        d.close()


def focus_elsewhere():
    """The user turns to something else: the window loses the keyboard focus."""
    from Xlib import X, display
    d = display.Display()
    try:
        d.set_input_focus(d.screen().root, X.RevertToParent, X.CurrentTime)
        d.sync()
    finally:
        d.close()


def test_a_plain_launch_shows_the_running_window_and_ends(launch, standin):
    first, window, streams = signed_in_shell(launch, standin)
    windows = sorted(first.window_ids())
    focus_elsewhere()
    assert getattr(focused_window(), "id", 0) != window
    # The desktop starts the second launch with its activation token, which the running window
    # is presented with.
    second = launch({"DESKTOP_STARTUP_ID": "tidewell-launch-token-1"})
    assert second.wait_exit() == 0
    # With no window manager on the test display, the window takes the keyboard focus itself.
    deadline = time.monotonic() + 20
    while getattr(focused_window(), "id", 0) != window or startup_id(window) != "tidewell-launch-token-1":
        assert time.monotonic() < deadline, f"the running window did not take the focus; {startup_id(window)!r}"
        time.sleep(0.05)
    # The second launch loaded nothing, opened no window and no stream.
    assert sorted(first.window_ids()) == windows
    assert len([r for r in standin.requests if r["path"] == "/calendar"]) == 1
    assert len(streams.connections) == 1
    first.close_window(window)
    assert first.wait_exit() == 0
