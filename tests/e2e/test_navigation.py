"""The window keeps to the service: what stays, what goes to the system, what is blocked."""

import json
import subprocess
import time

import pytest


def launcher(standin, target, how):
    """Makes the start page navigate to `target` once it has loaded, in the way `how` says. A page
    still showing 1.5 s later reports "still-here"."""
    t = json.dumps(target)
    still_here = "setTimeout(() => tidewellReport('still-here'), 1500);"
    link = ("position:fixed;left:0;top:0;width:100%;height:100%;display:block;background:#eef")
    if how == "script":
        body = f"<script>tidewellLoaded.then(() => {{ location.href = {t}; {still_here} }});</script>"
    elif how == "form":
        body = (f"<form id=f method=post action={json.dumps(target)}><input name=a value=b></form>"
                f"<script>tidewellLoaded.then(() => {{ document.getElementById('f').submit(); {still_here} }});</script>")
    elif how in ("click", "ctrl-click", "shift-click", "blank-click"):
        blank = " target=_blank" if how == "blank-click" else ""
        # The page is UTF-8: a non-ASCII target goes into the attribute as it is.
        body = (f"<a id=go href={json.dumps(target, ensure_ascii=False)}{blank} style='{link}'>go</a>"
                f"<script>document.getElementById('go').addEventListener('click', () => {{ {still_here} }});</script>")
    elif how == "window-open":
        body = (f"<a id=go href='#' style='{link}'>go</a><script>document.getElementById('go').addEventListener("
                f"'click', e => {{ e.preventDefault(); window.open({t}); {still_here} }});</script>")
    else:
        raise ValueError(how)
    standin.add_page("/calendar", body)


def click_page(shell, modifier=None):
    window = shell.wait_for_window()
    command = ["xdotool", "mousemove", "--window", str(window), "600", "400"]
    if modifier:
        command += ["keydown", modifier, "click", "1", "keyup", modifier]
    else:
        command += ["click", "1"]
    subprocess.run(command, check=True)


def run_case(launch, standin, target, how):
    launcher(standin, target, how)
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    if how in ("ctrl-click", "shift-click"):
        click_page(shell, how.split("-")[0])
    elif how in ("click", "blank-click", "window-open"):
        click_page(shell)
    return shell


def assert_stays(standin, shell):
    standin.wait_for_report(kind="still-here", page="/calendar")
    assert len(shell.window_ids()) == 1


STAYS_IN_WINDOW = [
    ("explicit port", "https://{host}:8443/other", "/other"),
    ("upper-case scheme and host", "HTTPS://{HOST}/other", "/other"),
]


@pytest.mark.parametrize("name,target,path", STAYS_IN_WINDOW, ids=[c[0] for c in STAYS_IN_WINDOW])
def test_service_pages_stay_in_the_window(launch, standin, recorder, build, name, target, path):
    target = target.format(host=build["host"], HOST=build["host"].upper())
    standin.add_page(path, "<p>arrived</p>")
    run_case(launch, standin, target, "script")
    standin.wait_for_report(kind="load", page=path)
    assert recorder.opened() == []


# The system handler receives the URL as the URL Standard serialises it (None: the target itself).
OPENED_EXTERNALLY = [
    ("another host", "https://elsewhere.test/x", "script", None),
    ("a subdomain of the service", "https://sub.{host}/calendar", "script", None),
    ("http on the service host", "http://{host}/calendar", "script", None),
    ("mail", "mailto:someone@example.com", "script", None),
    ("the desktop sign-in start", "https://{host}/auth/desktop/start?state=1", "script", None),
    # The HTTP stack would send the escape decoded: the service reads it as the start page.
    ("the desktop sign-in start spelled with an escape", "https://{host}/auth/desktop/%73tart?state=1", "script", None),
    ("a link clicked to another host", "https://elsewhere.test/clicked", "click", None),
    ("a link clicked to an internationalised host", "https://\u2603.example/", "click", "https://xn--n3h.example/"),
    ("a form posted to another host", "https://elsewhere.test/post", "form", None),
    ("an unreachable host", "https://unreachable.test/", "script", None),
]


@pytest.mark.parametrize("name,target,how,opened", OPENED_EXTERNALLY, ids=[c[0] for c in OPENED_EXTERNALLY])
def test_web_and_mail_links_open_in_the_system_handler(launch, standin, recorder, build, name, target, how, opened):
    target = target.format(host=build["host"])
    opened = opened or target
    shell = run_case(launch, standin, target, how)
    recorder.wait_for(opened)
    assert_stays(standin, shell)
    # Nothing of the foreign page reached the network from the window.
    assert not any(r["host"].startswith(("elsewhere.test", "sub.")) for r in standin.requests)
    assert recorder.opened() == [opened]


def test_a_server_redirect_to_another_host_opens_in_the_system_browser(launch, standin, recorder):
    from standin import Response
    standin.routes["/away"] = lambda r: Response(302, "", {"Location": "https://elsewhere.test/landing"})
    shell = run_case(launch, standin, "/away", "script")
    recorder.wait_for("https://elsewhere.test/landing")
    assert_stays(standin, shell)


BLOCKED = [
    ("tel", "tel:+15551234", "tel:+15551234"),
    ("data", "data:text/html,hi", "data:text/html,hi"),
    ("own scheme, code redacted", "tidewell://auth?code=secret123", "tidewell://auth?code=REDACTED"),
    # A router that ignores case or a trailing slash would take these for the sign-in's own pages.
    ("a sign-in path in another case", "https://{host}/OAuth/google", "https://{host}/OAuth/google"),
    ("the desktop start with a trailing slash", "https://{host}/auth/desktop/start/",
     "https://{host}/auth/desktop/start/"),
]


@pytest.mark.parametrize("name,target,logged", BLOCKED, ids=[c[0] for c in BLOCKED])
def test_other_schemes_are_blocked_with_one_warning(launch, standin, recorder, build, name, target, logged):
    target, logged = target.format(host=build["host"]), logged.format(host=build["host"])
    shell = run_case(launch, standin, target, "click")
    assert_stays(standin, shell)
    warnings = [l for l in shell.our_lines() if "blocked an unsupported navigation" in l]
    assert len(warnings) == 1, shell.lines
    assert warnings[0].rstrip("\n").endswith(f"  WARN tidewell_desktop_lib: blocked an unsupported navigation url={logged}")
    assert "secret123" not in "".join(shell.lines)
    assert recorder.opened() == []


def test_file_links_never_load(launch, standin, recorder):
    # The web view refuses file: navigations from https pages before the policy is asked, so no
    # warning is logged for them; what matters is that nothing loads or opens.
    shell = run_case(launch, standin, "file:///etc/hostname", "click")
    assert_stays(standin, shell)
    assert recorder.opened() == []


def test_google_sign_in_start_becomes_the_desktop_prepare_page(launch, standin, recorder, build):
    standin.add_page("/auth/desktop/prepare", "<p>prepare</p>")
    run_case(launch, standin, f"https://{build['host']}/oauth/google?next=%2Fcalendar#frag", "script")
    request = standin.wait_for_request("/auth/desktop/prepare")
    assert request["target"] == "/auth/desktop/prepare?next=%2Fcalendar"
    report = standin.wait_for_report(kind="load", page="/auth/desktop/prepare")
    assert report["href"] == f"https://{build['host']}/auth/desktop/prepare?next=%2Fcalendar#frag"
    assert not any(r["path"].startswith("/oauth/google") for r in standin.requests)
    assert recorder.opened() == []


def test_a_step_back_never_leads_into_the_sign_in_again(launch, standin, recorder, build, window_manager):
    # The prepare page starts the browser's sign-in as it loads; a step back to it through history
    # is not the user asking to sign in.
    standin.add_page("/auth/desktop/prepare", "<script>tidewellLoaded.then(() => { location.href = '/event'; });"
                                              "</script>")
    standin.add_page("/event", "<script>setInterval(() => tidewellReport('still-here'), 500);</script>")
    shell = run_case(launch, standin, f"https://{build['host']}/oauth/google?next=x", "script")
    standin.wait_for_report(kind="load", page="/event")
    window_manager.activate(shell.wait_for_window())
    subprocess.run(["xdotool", "key", "--delay", "60", "alt+Left"], check=True)
    shell.wait_for_line("stopped a return to the desktop sign-in")
    seen = sum(r["kind"] == "still-here" for r in standin.reports)
    standin.wait_for("reports", lambda rs: sum(r["kind"] == "still-here" for r in rs) >= seen + 2)
    assert [r["path"] for r in standin.requests].count("/auth/desktop/prepare") == 1
    assert [r["page"] for r in standin.reports if r["kind"] == "load"][-1] == "/event"
    assert recorder.opened() == []


def test_listed_and_blank_iframes_load_and_open_nothing(launch, standin, recorder):
    standin.add_page("/calendar", "<iframe src='https://weather.test/frame'></iframe>"
                                  "<iframe src='about:blank'></iframe>")
    shell = launch()
    standin.wait_for_request("/frame")
    standin.wait_for_report(kind="load", page="/calendar")
    time.sleep(1)
    assert recorder.opened() == []
    assert not [l for l in shell.our_lines() if " WARN " in l]


NEW_WINDOWS = [
    ("window.open on the service", "https://{host}/other", "window-open"),
    ("window.open elsewhere", "https://elsewhere.test/popup", "window-open"),
    ("target=_blank on the service", "https://{host}/other", "blank-click"),
    ("target=_blank to mail", "mailto:someone@example.com", "blank-click"),
    ("ctrl-click on the service", "https://{host}/other", "ctrl-click"),
    ("shift-click elsewhere", "https://elsewhere.test/shifted", "shift-click"),
]


@pytest.mark.parametrize("name,target,how", NEW_WINDOWS, ids=[c[0] for c in NEW_WINDOWS])
def test_new_windows_open_in_the_system_handler_and_never_in_the_shell(launch, standin, recorder, build,
                                                                        name, target, how):
    target = target.format(host=build["host"])
    shell = run_case(launch, standin, target, how)
    recorder.wait_for(target)
    assert_stays(standin, shell)
    assert not any(r["path"] == "/other" for r in standin.requests)


@pytest.mark.parametrize("target,how", [("about:blank", "window-open"), ("tel:+15551234", "blank-click")])
def test_new_windows_for_other_schemes_do_nothing(launch, standin, recorder, target, how):
    shell = run_case(launch, standin, target, how)
    assert_stays(standin, shell)
    assert recorder.opened() == []
    assert shell.our_lines() == []


def test_without_a_handler_one_warning_and_still_cancelled(launch, standin):
    shell = run_case(launch, standin, "https://elsewhere.test/x", "script")
    assert_stays(standin, shell)
    # Finding out that nothing handles the URL can take the opener a few seconds on a busy machine.
    shell.wait_for_line("failed to open an external URL")
    warnings = [l for l in shell.our_lines() if " WARN " in l]
    assert len(warnings) == 1, shell.lines
    assert warnings[0].rstrip("\n").endswith(
        "  WARN tidewell_desktop_lib: failed to open an external URL error=Operation not supported")


def test_without_a_handler_new_windows_log_nothing(launch, standin):
    shell = run_case(launch, standin, "https://elsewhere.test/popup", "window-open")
    assert_stays(standin, shell)
    assert shell.our_lines() == []
