"""Server redirects to what the window never shows (a file, a data: document, about:blank) and
links to restricted ports: refused, said once in the log, and never a window left on a dead page."""

import time

import pytest

from standin import Response
from test_recovery import ERROR_PAGE, SERVICE_PAGE

STILL_HERE = "setInterval(() => tidewellReport('still-here'), 1500);"
GO_TOP = f"<script>tidewellLoaded.then(() => {{ location.href = '/go'; {STILL_HERE} }});</script>"
GO_FRAME = f"<iframe src='/go'></iframe><script>tidewellLoaded.then(() => {{ {STILL_HERE} }});</script>"


def blocked(shell):
    return [l.rstrip("\n").split(" WARN tidewell_desktop_lib: ", 1)[1] for l in shell.our_lines()
            if "blocked an unsupported navigation" in l]


def redirect_to(standin, target, where):
    standin.routes["/go"] = lambda r: Response(302, "", {"Location": target})
    standin.add_page("/calendar", GO_TOP if where == "top" else GO_FRAME)


# WebKitGTK 2.50 refuses such a redirect itself, before any policy, content rule or web process
# module sees it, and reports the refusal to its UI process with the file's URL, which that process
# takes for a web process misbehaving and ends it. Nothing the shell can attach runs first.
@pytest.mark.xfail(strict=True, reason="the engine ends its web process on its own refusal of the redirect")
@pytest.mark.parametrize("target", ["file:///etc/hostname", "file:///no/such/file"])
@pytest.mark.parametrize("where", ["top", "frame"])
def test_a_redirect_to_a_file_is_refused_and_the_web_process_lives_on(launch, standin, where, target):
    redirect_to(standin, target, where)
    shell = launch()
    standin.wait_for_request("/go")
    standin.wait_for_report(kind="still-here", page="/calendar")
    time.sleep(6)
    assert not [l for l in shell.our_lines() if "web view process ended" in l], shell.lines
    assert len([r for r in standin.requests if r["path"] == "/calendar"]) == 1
    assert blocked(shell) == [f"blocked an unsupported navigation url={target}"], shell.lines


def test_a_page_that_takes_its_web_process_down_each_time_comes_back_on_a_back_off(launch, standin):
    redirect_to(standin, "file:///etc/hostname", "top")
    shell = launch()
    window = shell.wait_for_window()
    # The first end brings the page back at once; each later one shows the error page, and the page
    # comes back by itself after 2 s, then 4 s.
    standin.wait_for("requests", lambda rs: len([r for r in rs if r["path"] == "/calendar"]) == 2)
    for loads in (3, 4):
        shell.wait_for_color(window, ERROR_PAGE)
        standin.wait_for("requests", lambda rs: len([r for r in rs if r["path"] == "/calendar"]) == loads)
    assert len([l for l in shell.our_lines() if "web view process ended" in l]) >= 3
    # Back for good once the page no longer ends its process.
    standin.add_page("/calendar", "<p>calm</p>")
    shell.wait_for_color(window, SERVICE_PAGE, timeout=30)


ENGINE_REFUSALS = [
    # name, how the start page gets there, what the log names
    ("redirect to a data: document", "data:text/html,<p>hi</p>", "data:text/html,<p>hi</p>"),
    ("redirect to about:blank", "about:blank", "about:blank"),
    # WebKitGTK 2.50 drops a navigation to a restricted port before any policy decision or load
    # signal, with nothing but a line in the page's console: the shell is never told.
    pytest.param("link to the service on a restricted port", "https://{host}:25/calendar", "https://{host}:25/calendar",
                 marks=pytest.mark.xfail(strict=True, reason="the engine drops it without a signal")),
]


@pytest.mark.parametrize("name,target,logged", ENGINE_REFUSALS, ids=["redirect to a data: document", "redirect to about:blank", "link to the service on a restricted port"])
def test_what_the_engine_refuses_by_itself_is_said_once(launch, standin, build, name, target, logged):
    target, logged = target.format(host=build["host"]), logged.format(host=build["host"])
    if target.startswith("https:"):
        standin.add_page("/calendar", f"<script>tidewellLoaded.then(() => {{ location.href = '{target}'; "
                                      f"{STILL_HERE} }});</script>")
    else:
        redirect_to(standin, target, "top")
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    shell.wait_for_line("blocked an unsupported navigation")
    time.sleep(2)
    assert blocked(shell) == [f"blocked an unsupported navigation url={logged}"], shell.lines
    assert not [l for l in shell.our_lines() if " WARN " in l and "blocked an unsupported" not in l], shell.lines
