"""The window recovers by itself: our error page while the service cannot be reached, the page
again once it can, and the page back after its web process ends."""

import os
import re
import signal
import subprocess
import time

# The backgrounds of the error page and of the stand-in's pages: what the window shows.
ERROR_PAGE = (0xf5, 0xf7, 0xf9)
SERVICE_PAGE = (0xf4, 0xf8, 0xfb)
CLAIM = "/auth/desktop/claim"


def warnings(shell, message):
    return [l for l in shell.our_lines() if f" WARN tidewell_desktop_lib: {message}" in l]


def test_the_calendar_loads_by_itself_once_the_service_is_up(launch, standin, build):
    standin.go_down()
    shell = launch()
    failed = shell.wait_for_line("page load failed")
    url = f"https://{build['host']}/calendar"
    assert f" WARN tidewell_desktop_lib: page load failed url={url} error=" in failed
    window = shell.wait_for_window()
    shell.wait_for_color(window, ERROR_PAGE)
    # Two automatic attempts fail (2 s and 4 s later); the streak still warns once.
    time.sleep(7)
    assert len(warnings(shell, "page load failed")) == 1
    standin.come_up()
    standin.wait_for_report(kind="load", page="/calendar", timeout=40)
    assert f" INFO tidewell_desktop_lib: page loaded again url={url}" in shell.wait_for_line("page loaded again")
    shell.wait_for_color(window, SERVICE_PAGE)
    assert len(warnings(shell, "page load failed")) == 1


def test_a_sign_in_link_during_an_outage_is_claimed_once_the_service_is_back(launch, standin, build):
    standin.add_page(CLAIM, "<p>claimed</p>")
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    standin.go_down()
    assert launch(args=["tidewell://auth?code=during-outage"]).wait_exit() == 0
    failed = shell.wait_for_line("page load failed")
    # The one-time code stays out of the log.
    assert f"url=https://{build['host']}{CLAIM}?code=REDACTED error=" in failed
    assert "during-outage" not in "".join(shell.our_lines())
    shell.wait_for_color(window, ERROR_PAGE)
    standin.come_up()
    report = standin.wait_for_report(kind="load", page=CLAIM, timeout=40)
    assert report["href"].endswith(f"{CLAIM}?code=during-outage")
    shell.wait_for_line("page loaded again")


def test_an_untrusted_certificate_is_shown_and_never_bypassed(launch, standin, build, tmp_path):
    key, cert = tmp_path / "untrusted.key", tmp_path / "untrusted.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", f"/CN={build['host']}", "-addext", f"subjectAltName=DNS:{build['host']}",
                    "-keyout", str(key), "-out", str(cert)], check=True, capture_output=True)
    standin.use_certificate((str(cert), str(key)))
    shell = launch()
    failed = shell.wait_for_line("page load failed")
    assert "error=TLS certificate error: unknown authority" in failed
    window = shell.wait_for_window()
    shell.wait_for_color(window, ERROR_PAGE)
    time.sleep(3)  # the first automatic attempt meets the same certificate
    assert not [r for r in standin.requests if r["path"] != "/api/v1/notifications/stream"]
    standin.use_certificate()
    standin.wait_for_report(kind="load", page="/calendar", timeout=40)
    shell.wait_for_line("page loaded again")


def kill_web_process(shell):
    # A web process found may have ended by the time it is killed (one the shell has just let go):
    # only a kill that lands counts.
    deadline = time.monotonic() + 20
    killed = False
    while not killed:
        assert time.monotonic() < deadline, "no web process found"
        for pid in shell.web_processes():
            try:
                os.kill(pid, signal.SIGKILL)
                killed = True
            except ProcessLookupError:
                pass
        if not killed:
            time.sleep(0.1)


def test_the_page_comes_back_at_once_after_its_web_process_is_killed_and_after_a_back_off_when_it_keeps_ending(
        launch, standin):
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()

    kill_web_process(shell)
    assert " WARN tidewell_desktop_lib: web view process ended error=crashed" in shell.wait_for_line(
        "web view process ended")
    standin.wait_for("reports", lambda rs: len([r for r in rs if r["kind"] == "load"]) == 2)
    shell.wait_for_color(window, SERVICE_PAGE)

    # Within 30 s of the page being back: the error page, and the page again after its countdown
    # (2 s, then 4 s), never a window left on a dead page.
    for ends in (2, 3):
        kill_web_process(shell)
        shell.wait_for_color(window, ERROR_PAGE)
        assert len(warnings(shell, "web view process ended")) == ends
        assert len([r for r in standin.requests if r["path"] == "/calendar"]) == ends
        standin.wait_for("reports", lambda rs: len([r for r in rs if r["kind"] == "load"]) == ends + 1)
        shell.wait_for_color(window, SERVICE_PAGE)
    shell.close_window(window)
    assert shell.wait_exit() == 0


def page_text():
    """The text the window's page shows, as a user copies it: select all, copy, read the clipboard."""
    subprocess.run(["xclip", "-selection", "clipboard", "/dev/null"], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "--delay", "60", "ctrl+a", "ctrl+c"], check=True)
    deadline = time.monotonic() + 20
    while True:
        text = subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                              timeout=10).stdout
        if text:
            return text
        assert time.monotonic() < deadline, "nothing was copied from the page"
        time.sleep(0.1)


def countdown(text):
    found = re.search(r"Trying again (?:in (\d+) s|now)", text)
    assert found, text
    return int(found.group(1) or 0)


def wait_for_text(predicate, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while True:
        text = page_text()
        if predicate(text):
            return text
        assert time.monotonic() < deadline, f"the page never showed {what}; it shows:\n{text}"
        time.sleep(0.2)


def test_the_error_page_says_what_is_wrong_counts_down_and_tries_when_the_window_is_focused(
        launch, standin, window_manager):
    standin.go_down()
    shell = launch()
    error = shell.wait_for_line("page load failed").rstrip("\n").split(" error=", 1)[1]
    window = shell.wait_for_window()
    window_manager.activate(window)
    shell.wait_for_color(window, ERROR_PAGE)

    text = wait_for_text(lambda t: "Can't reach Tidewell" in t, "its headline")
    assert "The Tidewell service is not answering right now." in text
    assert "Try again" in text and "Details" in text
    # Behind the closed Details toggle, the error's own text is not shown.
    assert error not in text
    # The countdown counts down to its last second, which shows for a second too (it once showed
    # for a tenth of one, the try's timer and the countdown's steps having drifted apart). Each
    # wait (2 s, 4 s, 8 s, ...) ends with one.
    wait_for_text(lambda t: countdown(t) == 1, "the countdown's last second", timeout=40)

    # Each time the user comes back to the window it tries at once, and the wait before the next
    # try grows, to 30 s and never beyond.
    # The try's result is read once it is there: until the try has failed, the page still shows
    # "Trying again now" or the countdown before it, whose number is no longer than the last wait.
    # (Read at once, on Debian 13 the page said "Trying again now" every time: the try had started
    # and not yet failed.)
    waits = []
    for _ in range(8):
        window_manager.other_window()
        window_manager.activate(window)
        before = waits[-1] if waits else 0
        shown = wait_for_text(lambda t: countdown(t) > before or countdown(t) == 30, "a longer wait", timeout=10)
        waits.append(countdown(shown))
        if waits[-1] > 16:
            break
    assert 16 < waits[-1] <= 30, waits
    for _ in range(2):
        window_manager.other_window()
        window_manager.activate(window)
        assert countdown(page_text()) <= 30

    # Details opens from the keyboard (the link has the focus; the toggle is next) and shows the
    # error's text for support.
    subprocess.run(["xdotool", "key", "--delay", "100", "Tab", "space"], check=True)
    assert error in wait_for_text(lambda t: error in t, "the details")

    standin.come_up()
    standin.wait_for_report(kind="load", page="/calendar", timeout=40)
    shell.wait_for_color(window, SERVICE_PAGE)


def reload_page(window_manager, window):
    window_manager.activate(window)
    subprocess.run(["xdotool", "key", "F5"], check=True)


def test_a_service_that_stops_answering_times_out_is_retried_and_comes_back_by_itself(
        launch, standin, window_manager, build):
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    shell.wait_for_color(window, SERVICE_PAGE)

    standin.go_silent()
    reload_page(window_manager, window)
    reloaded = time.monotonic()
    failed = shell.wait_for_line("page load failed", timeout=60)
    waited = time.monotonic() - reloaded
    url = f"https://{build['host']}/calendar"
    assert f" WARN tidewell_desktop_lib: page load failed url={url} error=no response within 30 s" in failed
    assert 25 < waited < 50, waited
    shell.wait_for_color(window, ERROR_PAGE)
    text = wait_for_text(lambda t: "Tidewell is taking too long" in t, "the time-out's headline")
    assert "cancelled" not in text.lower()
    # The first retry (2 s later) meets the same silence; the window stays on the error page and
    # never counts anything as the page back.
    time.sleep(6)
    assert "Tidewell is taking too long" in page_text()
    assert not [l for l in shell.our_lines() if "page loaded again" in l]

    # Answering again, the service finds the retry waiting: the page comes back without a key.
    standin.come_up()
    standin.wait_for("reports", lambda rs: len([r for r in rs if r["kind"] == "load"]) == 2, timeout=70)
    assert f" INFO tidewell_desktop_lib: page loaded again url={url}" in shell.wait_for_line(
        "page loaded again", timeout=10)
    shell.wait_for_color(window, SERVICE_PAGE)
    assert len(warnings(shell, "page load failed")) == 1


def set_loopback(up):
    subprocess.run(["ip", "link", "set", "lo", "up" if up else "down"], check=True, timeout=10)


def test_the_page_comes_back_by_itself_after_the_network_goes_away_and_returns(
        launch, standin, window_manager, build):
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    shell.wait_for_color(window, SERVICE_PAGE)
    try:
        # The only network of the test's namespace is the loopback, where the service lives.
        set_loopback(False)
        reload_page(window_manager, window)
        shell.wait_for_line("page load failed", timeout=45)
        shell.wait_for_color(window, ERROR_PAGE)
        time.sleep(5)  # a retry or two fail the same way
        assert "cancelled" not in page_text().lower()
        assert not [l for l in shell.our_lines() if "page loaded again" in l]
    finally:
        set_loopback(True)
    standin.wait_for("reports", lambda rs: len([r for r in rs if r["kind"] == "load"]) == 2, timeout=70)
    shell.wait_for_line("page loaded again", timeout=10)
    shell.wait_for_color(window, SERVICE_PAGE)
    assert len(warnings(shell, "page load failed")) == 1


def test_a_slow_load_shows_a_progress_bar_that_a_screen_reader_finds_and_that_goes_with_the_page(
        launch, standin, window_manager, shell_env):
    from accessibility import accessibility_bus, find_all, wait_for
    bus = accessibility_bus(shell_env)
    env = {**shell_env, **bus}
    shell = launch(bus)
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    shell.wait_for_color(window, SERVICE_PAGE)

    def bars(trees):
        return [n for n in find_all(trees, role="progress bar", name="Loading page")
                if "visible" in n.get("states", [])]

    assert not bars(wait_for(env, shell.process.pid, lambda t: find_all(t, role="frame")))
    standin.go_silent()
    reload_page(window_manager, window)
    wait_for(env, shell.process.pid, bars)
    standin.come_up()
    standin.wait_for("reports", lambda rs: len([r for r in rs if r["kind"] == "load"]) == 2, timeout=40)
    wait_for(env, shell.process.pid, lambda t: not bars(t))
