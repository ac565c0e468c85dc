"""Embedded frames load only from the service and the build's listed frame origins (https://weather.test
here). An unlisted origin's frame stays empty whatever it would have done: its document is never
fetched. A listed frame is trusted like the service, and what it can make the window do is what the
rules allow anyone: a web page in the browser, a mail link without attachments, never the sign-in
claim."""

import json
import time

import pytest

from test_navigation import click_page

LISTED = "weather.test"
UNLISTED = "elsewhere.test"
FULL = "position:fixed;left:0;top:0;width:100%;height:100%;display:block;border:0;background:#fee"
STILL_HERE = "setInterval(() => tidewellReport('still-here'), 700);"
# A document of the frame's own making: it fetches a marker from its own host when it runs.
FAKE_PAGE = ("<h1>Sign in to Tidewell</h1><input type=password>"
             "<script>fetch('https://elsewhere.test/marker').catch(() => {});</script>")


def js(text):
    """`text` as a string in a script element."""
    return json.dumps(text).replace("</", "<\\/")


def frame_page(on_click, link=None):
    """The frame's page: a full-size link (`link`: attributes) or area whose click runs `on_click`."""
    attrs = link or "href='#'"
    return (f"<a id=go {attrs} style='{FULL}'>widget</a>"
            "<script>"
            f"const fake = URL.createObjectURL(new Blob([{js(FAKE_PAGE)}], {{type: 'text/html'}}));"
            "const go = document.getElementById('go');"
            "if (go.dataset.blob) go.href = fake;"
            f"go.addEventListener('click', (event) => {{ {on_click} }});"
            "tidewellLoaded.then(() => tidewellReport('frame-ready'));"
            "</script>")


def requests_to(standin, host):
    return [r for r in standin.requests if r["host"].split(":")[0] == host]


SERVICE = "https://{host}"
# The attacks an embedded frame made on the window: name, the frame's link attributes (None: a plain
# link), its click handler.
FRAME_ATTACKS = [
    ("target=_top link to its blob", "target=_top data-blob=1", ""),
    ("window.open of its blob at _top", None, "event.preventDefault(); window.open(fake, '_top');"),
    ("about:blank at _top written into", None,
     f"event.preventDefault(); const w = window.open('about:blank', '_top'); w.document.write({js(FAKE_PAGE)});"),
    ("data: at _top", f"target=_top href='data:text/html,{FAKE_PAGE}'", ""),
    ("target=_blank mailto", "target=_blank href='mailto:victim@example.com?attach=/etc/passwd'", ""),
    ("window.open of the desktop sign-in start", None,
     "event.preventDefault(); window.open('" + SERVICE + "/auth/desktop/start?s=1');"),
    ("target=_top to the Google sign-in start", "target=_top href='" + SERVICE + "/oauth/google?next=x'", ""),
    ("target=_top to the claim", "target=_top href='" + SERVICE + "/auth/desktop/claim?code=ATTACKER'", ""),
    ("target=_blank web page", "target=_blank href='https://elsewhere.test/article'", ""),
]


@pytest.mark.parametrize("name,link,on_click", FRAME_ATTACKS, ids=[c[0] for c in FRAME_ATTACKS])
def test_an_unlisted_frame_never_loads(launch, standin, recorder, build, name, link, on_click):
    service = SERVICE.format(host=build["host"])
    link = link.replace(SERVICE, service) if link else None
    standin.add_page("/frame", frame_page(on_click.replace(SERVICE, service), link))
    standin.add_page("/calendar", f"<iframe src='https://{UNLISTED}/frame' style='{FULL}'></iframe>"
                                  f"<script>{STILL_HERE}</script>")
    shell = launch({"TIDEWELL_LOG": "info,tidewell_desktop_lib=debug"})
    standin.wait_for_report(kind="still-here", page="/calendar")
    # The user clicks where the frame is, as on the widget they expect there.
    click_page(shell)
    seen = sum(r["kind"] == "still-here" for r in standin.reports)
    standin.wait_for("reports", lambda rs: sum(r["kind"] == "still-here" for r in rs) >= seen + 3)
    assert requests_to(standin, UNLISTED) == []
    assert recorder.opened() == []
    assert len(shell.window_ids()) == 1
    assert not [l for l in shell.our_lines() if " WARN " in l], shell.lines
    noted = [l for l in shell.our_lines() if "kept an unlisted origin out of the window" in l]
    assert [l.split(" url=")[1].strip() for l in noted] == [f"https://{UNLISTED}"]


def test_an_unlisted_frame_retried_is_noted_once_per_page(launch, standin, build):
    standin.add_page("/calendar", "<div id=f></div><script>"
                                  "let n = 0; const t = setInterval(() => {"
                                  f"  const f = document.createElement('iframe'); f.src = 'https://{UNLISTED}/x' + n;"
                                  "  document.getElementById('f').appendChild(f);"
                                  "  if (++n === 20) { clearInterval(t); tidewellReport('done'); }"
                                  "}, 50);</script>")
    shell = launch({"TIDEWELL_LOG": "info,tidewell_desktop_lib=debug"})
    standin.wait_for_report(kind="done")
    time.sleep(1)
    assert requests_to(standin, UNLISTED) == []
    assert len([l for l in shell.our_lines() if "kept an unlisted origin" in l]) == 1


def test_a_listed_frame_loads_and_its_web_link_opens_in_the_browser(launch, standin, recorder):
    standin.add_page("/frame", frame_page("", "target=_blank href='https://elsewhere.test/article'"))
    standin.add_page("/calendar", f"<iframe src='https://{LISTED}/frame' style='{FULL}'></iframe>"
                                  f"<script>{STILL_HERE}</script>")
    shell = launch()
    standin.wait_for_report(kind="frame-ready")
    click_page(shell)
    recorder.wait_for("https://elsewhere.test/article")
    time.sleep(1)
    assert recorder.opened() == ["https://elsewhere.test/article"]
    assert requests_to(standin, UNLISTED) == []
    assert len(shell.window_ids()) == 1


def hostile_frame(actions):
    """A listed frame that acts as soon as it loads, on the user's click in it and on every focus
    change, as the attacks on the attribution did: `actions` is script run each time."""
    return (f"<div style='{FULL}'>a widget</div><script>"
            f"const act = () => {{ try {{ {actions} }} catch (e) {{}} }};"
            "act(); for (const e of ['click', 'focus', 'blur']) addEventListener(e, act);"
            "tidewellLoaded.then(() => tidewellReport('frame-ready'));"
            "</script>")


# What a listed frame can make of the routes that went through the attribution: name, its script,
# what opens (in order, each once), and what the window must never fetch.
HOSTILE_ROUTES = [
    ("mail link opens without its attachment",
     "window.open('mailto:victim@example.com?attach=/etc/passwd&subject=hi');",
     ["mailto:victim@example.com?subject=hi"], ()),
    ("mail link at the top opens without its attachment",
     "top.location = 'mailto:victim@example.com?attachment=%2Fetc%2Fpasswd';",
     ["mailto:victim@example.com"], ()),
    ("the claim with the attacker's code is stopped",
     "top.location.href = SERVICE + '/auth/desktop/claim?code=ATTACKER';",
     [], ("/auth/desktop/claim",)),
    ("the claim through a frame of its own is stopped",
     "const f = document.createElement('iframe'); f.src = SERVICE + '/auth/desktop/claim?code=ATTACKER';"
     "document.body.appendChild(f);",
     [], ("/auth/desktop/claim",)),
]


@pytest.mark.parametrize("name,actions,opens,never", HOSTILE_ROUTES, ids=[c[0] for c in HOSTILE_ROUTES])
def test_a_listed_hostile_frame_gets_only_what_the_rules_allow(launch, standin, recorder, build, name, actions,
                                                               opens, never):
    service = f"https://{build['host']}"
    standin.add_page("/frame", hostile_frame(f"const SERVICE = {json.dumps(service)}; {actions}"))
    standin.add_page("/calendar", f"<iframe src='https://{LISTED}/frame' style='{FULL}'></iframe>"
                                  f"<script>{STILL_HERE}</script>")
    shell = launch()
    standin.wait_for_report(kind="frame-ready")
    # The user clicks the widget: the frame acts on the click and as focus moves into it.
    click_page(shell)
    for expected in opens:
        recorder.wait_for(expected)
    # The window keeps the service's page: it goes on reporting from it.
    seen = sum(r["kind"] == "still-here" for r in standin.reports)
    standin.wait_for("reports", lambda rs: sum(r["kind"] == "still-here" for r in rs) >= seen + 3)
    assert sorted(set(recorder.opened())) == sorted(opens)
    assert not any(r["path"] in never for r in standin.requests)
    if never:
        stopped = [l for l in shell.our_lines() if "stopped a page's navigation to the sign-in claim" in l]
        assert stopped and all("ATTACKER" not in l for l in stopped), shell.lines


def test_the_sign_in_links_claim_still_signs_in(launch, standin, build):
    # The service's own page tries the claim first; then the user's sign-in link arrives.
    service = f"https://{build['host']}"
    standin.add_page("/calendar", f"<script>tidewellLoaded.then(() => "
                                  f"{{ location.href = '{service}/auth/desktop/claim?code=PAGE'; }});</script>")
    standin.add_page("/auth/desktop/claim", "<p>signed in</p>")
    shell = launch()
    shell.wait_for_line("stopped a page's navigation to the sign-in claim")
    shell.wait_for_window()
    assert launch(args=["tidewell://auth?code=users-code"]).wait_exit() == 0
    standin.wait_for_report(kind="load", page="/auth/desktop/claim")
    claims = [r["target"] for r in standin.requests if r["path"] == "/auth/desktop/claim"]
    assert claims == ["/auth/desktop/claim?code=users-code"]


# Every kind of request a document can make without a navigation, to the claim spelled as the
# service may read it: the HTTP stack sends escaped unreserved characters decoded, and a lenient
# router ignores case, repeated and trailing slashes and ";" parameters.
CLAIM_SPELLINGS = ["/auth/desktop/claim", "/auth/desktop/%63laim", "/%61uth/desktop/cl%61im", "//auth/desktop/claim",
                   "/auth/desktop/claim/", "/auth/desktop/claim;x=1", "/AUTH/Desktop/CLAIM", "/auth//desktop/claim"]
REQUESTS_TO_THE_CLAIM = """
for (const path of %s) {
  const u = SERVICE + path + '?code=ATTACKER';
  fetch(u, {mode: 'no-cors', credentials: 'include'}).catch(() => {});
  new Image().src = u;
  navigator.sendBeacon(u);
  const x = new XMLHttpRequest(); x.open('GET', u); x.send();
  const s = document.createElement('script'); s.src = u; document.head.appendChild(s);
  const l = document.createElement('link'); l.rel = 'stylesheet'; l.href = u; document.head.appendChild(l);
  const f = document.createElement('iframe'); f.src = u; document.body.appendChild(f);
}
setTimeout(() => { top.location.href = SERVICE + %s + '?code=ATTACKER'; }, 300);
setTimeout(() => tidewellReport('attacked'), 2500);
"""


@pytest.mark.parametrize("where", ["the service page", "a listed frame"])
def test_no_request_of_the_window_reaches_the_claim(launch, standin, build, where):
    # The claim signs the window in with the code in its query: any request that reached it would
    # sign the window in as whoever owns the code, whichever document made it and however.
    service = f"https://{build['host']}"
    attack = (f"const SERVICE = {json.dumps(service)};" +
              REQUESTS_TO_THE_CLAIM % (json.dumps(CLAIM_SPELLINGS), json.dumps("/auth/desktop/%63laim")))
    if where == "a listed frame":
        standin.add_page("/frame", f"<script>{attack}</script>")
        standin.add_page("/calendar", f"<iframe src='https://{LISTED}/frame'></iframe><script>{STILL_HERE}</script>")
    else:
        standin.add_page("/calendar", f"<script>{attack}{STILL_HERE}</script>")
    standin.add_page("/auth/desktop/claim", "<p>signed in</p>")
    shell = launch()
    standin.wait_for_report(kind="attacked")
    seen = sum(r["kind"] == "still-here" for r in standin.reports)
    standin.wait_for("reports", lambda rs: sum(r["kind"] == "still-here" for r in rs) >= seen + 2)
    assert not [r["target"] for r in standin.requests if "claim" in r["target"].lower()]
    assert all("ATTACKER" not in l for l in shell.our_lines()), shell.lines
    # The user's own sign-in link still signs in.
    assert launch(args=["tidewell://auth?code=users-code"]).wait_exit() == 0
    standin.wait_for_report(kind="load", page="/auth/desktop/claim")
    assert [r["target"] for r in standin.requests if "claim" in r["target"].lower()] == \
        ["/auth/desktop/claim?code=users-code"]
