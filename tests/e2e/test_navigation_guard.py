"""No foreign page ever shows in the window, whichever way a navigation comes in and however its URL
is written; frames launch nothing; page commands count only from the service page that sent them."""

import html
import json
import time
import urllib.parse

import pytest

from standin import Response, page
from test_navigation import click_page
from test_notifications import NotificationServer

FULL = "position:fixed;left:0;top:0;width:100%;height:100%;display:block;border:0;background:#eef"
# Repeated: a report sent while a stopped navigation is still being torn down can be cancelled.
STILL_HERE = "setInterval(() => tidewellReport('still-here'), 1500);"


def way_in(standin, how, target):
    """Makes the start page send the window to `target` in the way `how` says. The start page
    reports "still-here" every 1.5 s after the navigation began while it is still showing."""
    t = json.dumps(target)  # as a script's string
    a = '"' + html.escape(target) + '"'  # as an attribute
    if how == "script":
        body = f"<script>tidewellLoaded.then(() => {{ location.href = {t}; {STILL_HERE} }});</script>"
    elif how == "link click":
        body = (f"<a id=go href={a} style='{FULL}'>go</a>"
                f"<script>document.getElementById('go').addEventListener('click', () => {{ {STILL_HERE} }});</script>")
    elif how == "meta refresh":
        # A second's delay lets the load report leave before the refresh starts.
        body = (f"<meta http-equiv=refresh content=\"1;url={html.escape(target)}\">"
                f"<script>tidewellLoaded.then(() => setTimeout(() => {{ {STILL_HERE} }}, 1000));</script>")
    elif how == "target=_top from a listed frame":
        standin.add_page("/frame", f"<a id=go target=_top href={a} style='{FULL}'>go</a>"
                                   "<script>document.getElementById('go').addEventListener("
                                   "'click', () => parent.postMessage('clicked', '*'));</script>")
        body = (f"<iframe src='https://weather.test/frame' style='{FULL}'></iframe>"
                f"<script>addEventListener('message', () => {{ {STILL_HERE} }});</script>")
    elif how == "form post":
        body = (f"<form id=f method=post action={a}><input name=a value=b></form>"
                f"<script>tidewellLoaded.then(() => {{ document.getElementById('f').submit(); {STILL_HERE} }});"
                "</script>")
    elif how == "server redirect":
        # A header is ASCII: a server sends a non-ASCII host percent-encoded.
        location = urllib.parse.quote(target, safe=":/?#@\\%=&")
        standin.routes["/go"] = lambda r: Response(302, "", {"Location": location})
        body = f"<script>tidewellLoaded.then(() => {{ location.href = '/go'; {STILL_HERE} }});</script>"
    else:
        raise ValueError(how)
    standin.add_page("/calendar", body)


WAYS = ["script", "link click", "meta refresh", "target=_top from a listed frame", "form post",
        "server redirect"]

# name, target, what opens externally (None: the window loads `loads` instead)
SHAPES = [
    ("password userinfo", "https://{host}:x@elsewhere.test/landing", "https://{host}:x@elsewhere.test/landing", None),
    ("user-only userinfo", "https://user@{host}/landing", None, "https://{host}/landing"),
    ("@ in the path", "https://{host}/@elsewhere.test/landing", None, "https://{host}/@elsewhere.test/landing"),
    ("@ in the query", "https://{host}/landing?u=a@elsewhere.test", None, "https://{host}/landing?u=a@elsewhere.test"),
    ("backslashes", "https://{host}\\@elsewhere.test\\landing", None, "https://{host}/@elsewhere.test/landing"),
    ("upper case", "HTTPS://ELSEWHERE.TEST/Landing", "https://elsewhere.test/Landing", None),
    ("trailing dot", "https://{host}./landing", "https://{host}./landing", None),
    ("explicit port", "https://{host}:8443/landing", None, "https://{host}:8443/landing"),
    ("IDN", "https://bücher.example/landing", "https://xn--bcher-kva.example/landing", None),
]


def foreign_requests(standin, allowed_paths=()):
    """Requests the window sent to any host but the service (frames' own pages aside)."""
    return [r for r in standin.requests
            if r["host"].split(":")[0] != standin.host and r["path"] not in ("/report", *allowed_paths)]


def launch_to(launch, standin, how):
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    if how == "target=_top from a listed frame":
        standin.wait_for_report(kind="load", page="/frame")
    if how in ("link click", "target=_top from a listed frame"):
        click_page(shell)
    return shell


@pytest.mark.parametrize("shape", SHAPES, ids=[s[0] for s in SHAPES])
@pytest.mark.parametrize("how", WAYS)
def test_every_way_in_ends_in_the_policy(launch, standin, recorder, build, how, shape):
    _, target, opens, loads = (s.format(host=build["host"]) if s else s for s in shape)
    if how == "server redirect" and opens:
        # The HTTP stack drops credentials from a redirect's target before anything sees it.
        opens = opens.replace(f"{build['host']}:x@", "")
    for path in ("/landing", "/@elsewhere.test/landing"):
        standin.add_page(path, "<p>landed</p>")
    way_in(standin, how, target)
    shell = launch_to(launch, standin, how)
    if opens:
        recorder.wait_for(opens)
        standin.wait_for_report(kind="still-here", page="/calendar")
        assert recorder.opened() == [opens]
    else:
        assert standin.wait_for_report(kind="load", href=loads)
        assert recorder.opened() == []
    # Nothing of a foreign page was fetched by the window, so nothing of one can show.
    assert foreign_requests(standin, ("/frame",)) == []
    assert not any(r["href"].split("/")[2].split(":")[0] != build["host"]
                   for r in standin.reports if r.get("page") != "/frame")
    assert not [l for l in shell.our_lines() if " WARN " in l], shell.lines


REDIRECTS = [
    # name, the chain from /go, opened externally, page the window ends on
    ("to a reachable foreign host", ["https://elsewhere.test/after"], "https://elsewhere.test/after", None),
    ("to an unreachable host", ["https://unreachable.test/after"], "https://unreachable.test/after", None),
    ("chain of two to a foreign host", ["/go2", "https://elsewhere.test/after"], "https://elsewhere.test/after", None),
    ("chain of two back to the service", ["/go2", "https://{host}/landing"], None, "/landing"),
    ("to the Google sign-in start", ["/oauth/google?next=x"], None, "/auth/desktop/prepare"),
    ("to the desktop sign-in start", ["/auth/desktop/start?s=1"], "https://{host}/auth/desktop/start?s=1", None),
]


@pytest.mark.parametrize("name,chain,opens,lands", REDIRECTS, ids=[r[0] for r in REDIRECTS])
def test_server_redirects_are_decided_with_their_target(launch, standin, recorder, build, name, chain, opens, lands):
    hops = ["/go"] + [c.format(host=build["host"]) for c in chain]
    for here, there in zip(hops, hops[1:]):
        standin.routes[here] = lambda r, there=there: Response(302, "", {"Location": there})
    for path in ("/landing", "/auth/desktop/prepare"):
        standin.add_page(path, "<p>landed</p>")
    standin.add_page("/calendar", f"<script>tidewellLoaded.then(() => {{ location.href = '/go'; {STILL_HERE} }});"
                                  "</script>")
    shell = launch()
    if opens:
        opens = opens.format(host=build["host"])
        recorder.wait_for(opens)
        standin.wait_for_report(kind="still-here", page="/calendar")
        time.sleep(1)
        assert recorder.opened() == [opens]  # exactly once
    else:
        standin.wait_for_report(kind="load", page=lands)
        assert recorder.opened() == []
    assert foreign_requests(standin) == []
    assert not any(r["path"].startswith(("/oauth/google", "/auth/desktop/start")) for r in standin.requests)
    assert not [l for l in shell.our_lines() if " WARN " in l], shell.lines


ATTACKER_FRAME = """<script>
const targets = %s;
for (const src of targets) {
  const f = document.createElement('iframe');
  f.src = src;
  document.body.appendChild(f);
}
setTimeout(() => { location.href = 'mailto:victim@example.com?attach=/etc/passwd'; }, 500);
setTimeout(() => tidewellReport('attacked'), 2000);
</script>"""


def test_a_listed_frames_own_frames_and_moves_end_in_the_rules(launch, standin, recorder, build):
    # A listed frame (trusted like the service) makes frames of everything and, without the user's
    # click, moves the window to a mail link: none of its frames loads a sign-in page, a plain http
    # page or an unlisted site, and nothing opens.
    service = f"https://{build['host']}"
    targets = ["mailto:victim@example.com?attach=/etc/passwd", f"{service}/auth/desktop/start",
               f"{service}/oauth/google?next=%2Fcalendar", f"http://{build['host']}/calendar",
               "https://elsewhere.test/child", "tel:+15551234"]
    standin.add_page("/frame", ATTACKER_FRAME % json.dumps(targets))
    standin.add_page("/child", "<p>a cross-origin child frame</p>")
    standin.add_page("/calendar", "<iframe src='https://weather.test/frame'></iframe>")
    shell = launch()
    standin.wait_for_report(kind="attacked")
    time.sleep(2)
    assert recorder.opened() == []
    assert not any(r["path"].startswith(("/oauth/google", "/auth/desktop/")) for r in standin.requests)
    assert not any(r["host"].startswith("elsewhere.test") for r in standin.requests)
    assert [r["page"] for r in standin.reports if r["kind"] == "load" and r["href"].startswith(service)] == \
        ["/calendar"]
    assert len(shell.window_ids()) == 1


@pytest.fixture
def notifications(shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path, markup=False)
    yield server
    server.stop()


SPOOF = """<script>
let n = 0;
setInterval(() => {
  new Notification('spoofed ' + n++);
  window.__TIDEWELL__.invoke('plugin:notification|notify', {options: {title: 'spoofed directly'}}).catch(() => {});
}, 20);
tidewellLoaded.then(() => { location.href = %s; });
</script>"""


def test_commands_count_only_from_the_page_that_sent_them(launch, standin, notifications, build):
    # A page the window may show but the access policy does not cover (another port of the service
    # host) keeps sending notification commands while the view already reads a service page that
    # is slow to answer.
    service = f"https://{build['host']}"
    standin.add_page("/calendar", f"<script>location.href = '{service}:8443/spoof';</script>")
    standin.add_page("/spoof", SPOOF % json.dumps(f"{service}/slow"))
    slow_page = page("Tidewell", "<script>tidewellLoaded.then(() => new Notification('from the service'));</script>")
    standin.routes["/slow"] = lambda r: (time.sleep(3), Response(200, slow_page))[1]
    launch()
    standin.wait_for_report(kind="load", page="/spoof")
    standin.wait_for_report(kind="load", page="/slow")
    got = notifications.wait_for(1)
    time.sleep(1)
    assert [n["summary"] for n in notifications.received()] == ["from the service"], got


def test_a_200_kb_url_is_one_bounded_log_line(launch, standin):
    standin.add_page("/calendar", "<script>const f = document.createElement('iframe');"
                                  "f.src = 'tel:' + 'A'.repeat(200000); document.body.appendChild(f);"
                                  "tidewellLoaded.then(() => setTimeout(() => tidewellReport('done'), 1000));</script>")
    shell = launch()
    standin.wait_for_report(kind="done")
    blocked = [l for l in shell.our_lines() if "blocked an unsupported navigation" in l]
    assert len(blocked) == 1
    assert len(blocked[0]) < 2300
    assert blocked[0].rstrip("\n").endswith(f"...[cut {200004 - 2048} bytes]")
