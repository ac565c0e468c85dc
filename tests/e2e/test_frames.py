"""A cross-origin frame over the whole service page: whatever it starts after the user's click, the
window keeps the service's page and nothing but a web page opens, in the browser; the service's own
page keeps opening web pages and mail links."""

import json
import time

import pytest

from test_navigation import click_page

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


SERVICE = "https://{host}"
# name, the frame's link attributes (None: a plain link), its click handler, what opens externally
FRAME_CASES = [
    ("target=_top link to its blob", "target=_top data-blob=1", "", []),
    ("window.open of its blob at _top", None, "event.preventDefault(); window.open(fake, '_top');", []),
    ("about:blank at _top written into", None,
     f"event.preventDefault(); const w = window.open('about:blank', '_top'); w.document.write({js(FAKE_PAGE)});",
     []),
    ("data: at _top", f"target=_top href='data:text/html,{FAKE_PAGE}'", "", []),
    ("target=_blank mailto", "target=_blank href='mailto:victim@example.com?attach=/etc/passwd'", "", []),
    ("window.open mailto", None,
     "event.preventDefault(); window.open('mailto:victim@example.com?attach=/etc/passwd');", []),
    ("window.open of the desktop sign-in start", None,
     "event.preventDefault(); window.open('" + SERVICE + "/auth/desktop/start?s=1');", []),
    ("target=_top to the desktop sign-in start", "target=_top href='" + SERVICE + "/auth/desktop/start?s=1'", "", []),
    ("target=_top to the Google sign-in start", "target=_top href='" + SERVICE + "/oauth/google?next=x'", "", []),
    ("target=_blank web page", "target=_blank href='https://elsewhere.test/article'", "",
     ["https://elsewhere.test/article"]),
    ("window.open of a web page", None, "event.preventDefault(); window.open('https://elsewhere.test/article');",
     ["https://elsewhere.test/article"]),
]


@pytest.mark.parametrize("name,link,on_click,opens", FRAME_CASES, ids=[c[0] for c in FRAME_CASES])
def test_a_cross_origin_frame_takes_nothing_over(launch, standin, recorder, build, name, link, on_click, opens):
    service = SERVICE.format(host=build["host"])
    link = link.replace(SERVICE, service) if link else None
    on_click = on_click.replace(SERVICE, service)
    standin.add_page("/frame", frame_page(on_click, link))
    standin.add_page("/calendar", f"<iframe src='https://elsewhere.test/frame' style='{FULL}'></iframe>"
                                  f"<script>{STILL_HERE}</script>")
    shell = launch()
    standin.wait_for_report(kind="frame-ready")
    click_page(shell)
    if opens:
        recorder.wait_for(opens[0])
    # The service page is still the window's page seconds after the click, and nothing of the
    # frame's making ran at the top.
    seen = sum(r["kind"] == "still-here" for r in standin.reports)
    standin.wait_for("reports", lambda rs: sum(r["kind"] == "still-here" for r in rs) >= seen + 4)
    assert recorder.opened() == opens
    assert not any(r["path"] in ("/marker", "/auth/desktop/start", "/auth/desktop/prepare") or
                   r["path"].startswith("/oauth/google") for r in standin.requests)
    assert len(shell.window_ids()) == 1
    blocked_or_nothing = [l for l in shell.our_lines() if " WARN " in l]
    assert all("blocked" in l for l in blocked_or_nothing), shell.lines


def test_a_frame_opens_no_web_page_without_the_users_click(launch, standin, recorder):
    standin.add_page("/frame", "<script>window.open('https://elsewhere.test/article');"
                               "tidewellLoaded.then(() => tidewellReport('frame-ready'));</script>")
    standin.add_page("/calendar", f"<iframe src='https://elsewhere.test/frame' style='{FULL}'></iframe>")
    launch()
    standin.wait_for_report(kind="frame-ready")
    time.sleep(2)
    assert recorder.opened() == []


SERVICE_OPENS = [
    ("web page", "https://elsewhere.test/article"),
    ("mail link", "mailto:someone@example.com"),
]


@pytest.mark.parametrize("name,target", SERVICE_OPENS, ids=[c[0] for c in SERVICE_OPENS])
def test_the_service_page_still_opens_web_pages_and_mail(launch, standin, recorder, name, target):
    standin.add_page("/frame", "<p>a widget</p>")
    standin.add_page("/calendar",
                     "<iframe src='https://elsewhere.test/frame' style='width:200px;height:100px'></iframe>"
                     f"<div id=go style='position:fixed;left:0;top:200px;width:100%;height:80%'></div>"
                     f"<script>document.getElementById('go').addEventListener('click', () => "
                     f"window.open({json.dumps(target)}));</script>")
    shell = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    click_page(shell)
    recorder.wait_for(target)
