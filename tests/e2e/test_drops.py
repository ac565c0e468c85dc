"""Drops onto the window from another program. Whatever another program drags (a web page in the
browser decides what a dragged link holds), a drop never runs script in the window: a drop whose
links include a javascript: address is refused before the page sees it. A dropped web link goes
where a clicked one goes, and text dropped into a page's field arrives."""

import json
import os
import subprocess
import sys
import time

import pytest

DRAG_SOURCE = os.path.join(os.path.dirname(__file__), "drag_source.py")
FULL = "position:fixed;left:0;top:0;width:100%;height:100%;display:block;box-sizing:border-box"
# The page reports when it is ready, and a script run by the drop would report "ran".
PAGE = ("<p id=marker>calendar</p>"
        "<script>tidewellLoaded.then(() => tidewellReport('ready'));"
        "setTimeout(() => tidewellReport('still-here', {title: document.title}), 3000);</script>")
RUN = "javascript:tidewellReport('ran');document.title='ran'"


def drag_onto(shell, offers):
    """Another X client drags `offers` onto the middle of the window's page and drops them."""
    window = shell.wait_for_window()
    out = subprocess.run([sys.executable, DRAG_SOURCE, str(window), "600", "400", json.dumps(offers)],
                         capture_output=True, text=True, timeout=60, check=True).stdout
    return json.loads(out)


def started(launch, standin, body=PAGE):
    standin.add_page("/calendar", body)
    shell = launch()
    standin.wait_for_report(kind="ready")
    return shell


# How a javascript: link arrives: as browsers offer a dragged link, or as text that is one.
SCRIPT_DROPS = [
    ("a browser's link", {"text/uri-list": RUN + "\r\n", "_NETSCAPE_URL": RUN + "\nInvite",
                          "text/x-moz-url": RUN + "\nInvite", "text/plain": RUN}),
    ("a URI list alone, in another case", {"text/uri-list": "JavaScript:tidewellReport('ran')\r\n"}),
    ("a Netscape URL behind spaces and a control", {"_NETSCAPE_URL": " \x01 jAvAsCrIpT:tidewellReport('ran')\nInvite"}),
    ("a web link beside it", {"text/uri-list": "https://elsewhere.test/invite\r\n" + RUN + "\r\n"}),
]


@pytest.mark.parametrize("name,offers", SCRIPT_DROPS, ids=[c[0] for c in SCRIPT_DROPS])
def test_a_dropped_javascript_link_never_runs(launch, standin, recorder, name, offers):
    shell = started(launch, standin)
    result = drag_onto(shell, offers)
    # The page stays as it was, the drop ended refused with one warning, and nothing opened.
    still = standin.wait_for_report(kind="still-here")
    assert not [r for r in standin.reports if r["kind"] == "ran"]
    assert still["title"] == "Tidewell"
    assert result["finished"] and not result["success"], result
    warnings = [l for l in shell.our_lines() if " WARN " in l]
    assert len(warnings) == 1 and "refused a dropped link url=" in warnings[0], shell.lines
    assert recorder.opened() == []


def test_a_dropped_web_link_opens_in_the_browser(launch, standin, recorder):
    shell = started(launch, standin)
    link = "https://elsewhere.test/invite"
    drag_onto(shell, {"text/uri-list": link + "\r\n", "_NETSCAPE_URL": link + "\nInvite", "text/plain": link})
    recorder.wait_for(link)
    standin.wait_for_report(kind="still-here")
    assert recorder.opened() == [link]
    assert not [l for l in shell.our_lines() if " WARN " in l], shell.lines


def test_text_dropped_into_a_field_arrives(launch, standin, recorder):
    field = (f"<textarea id=f style='{FULL}'></textarea>"
             "<script>document.getElementById('f').addEventListener('input', e => "
             "tidewellReport('typed', {value: e.target.value}));"
             "tidewellLoaded.then(() => tidewellReport('ready'));</script>")
    shell = started(launch, standin, field)
    result = drag_onto(shell, {"text/plain;charset=utf-8": "Lunch with Ada at noon", "text/plain": "Lunch with Ada at noon"})
    assert result["success"], result
    standin.wait_for_report(kind="typed", value="Lunch with Ada at noon")
    assert not [l for l in shell.our_lines() if " WARN " in l], shell.lines
    assert recorder.opened() == []
