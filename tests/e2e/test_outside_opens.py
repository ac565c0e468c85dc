"""The pace of outside opens: one action of the user opens at most one outside program (the browser,
the mail client), a page without the user cannot keep opening them, and past the pace an open is
dropped with one warning per burst. A user clicking one link after another gets each. Clicks are
real X input (XTEST through the X server), as a user's."""

import subprocess
import time

import pytest

from test_frames import FULL, LISTED
from test_navigation import click_page

PACE_WARNING = "dropped outside opens past the window's pace"

# What a page does in the handler of the user's one click: name, the handler's script, and the
# first address it opens (the only one that may open).
ONE_CLICK_FLOODS = [
    ("a loop of window.open", "for (let i = 0; i < 20; i++) window.open('https://elsewhere.test/w' + i);",
     "https://elsewhere.test/w0"),
    ("a loop of mail links", "for (let i = 0; i < 20; i++) window.open('mailto:crew' + i + '@example.com');",
     "mailto:crew0@example.com"),
    ("_blank anchors clicked in the handler",
     "for (let i = 0; i < 20; i++) { const a = document.createElement('a'); a.target = '_blank';"
     " a.href = 'https://elsewhere.test/a' + i; document.body.appendChild(a); a.click(); }",
     "https://elsewhere.test/a0"),
    ("a 50 ms timer chain after the click",
     "let i = 0; const next = () => { window.open('https://elsewhere.test/t' + i); if (++i < 20) setTimeout(next, 50); };"
     " next();",
     "https://elsewhere.test/t0"),
]


def clicked_page(handler):
    """A page whose whole area is one link; its click runs `handler` and reports "done" a while later."""
    return (f"<a id=go href='#' style='{FULL};background:#eef'>go</a><script>"
            "document.getElementById('go').addEventListener('click', e => { e.preventDefault();"
            f" {handler} setTimeout(() => tidewellReport('done'), 2000); }});"
            "tidewellLoaded.then(() => tidewellReport('ready'));</script>")


def settle(standin, recorder, kind="done"):
    """Waits for the page's report that it is done, and a moment for any launch still on its way."""
    standin.wait_for_report(kind=kind)
    time.sleep(1)
    return recorder.opened()


@pytest.mark.parametrize("name,handler,first", ONE_CLICK_FLOODS, ids=[c[0] for c in ONE_CLICK_FLOODS])
def test_one_click_opens_one(launch, standin, recorder, name, handler, first):
    standin.add_page("/calendar", clicked_page(handler))
    shell = launch()
    standin.wait_for_report(kind="ready")
    click_page(shell)
    assert settle(standin, recorder) == [first]
    assert len([l for l in shell.our_lines() if PACE_WARNING in l]) == 1, shell.lines
    assert len(shell.window_ids()) == 1


def test_one_click_in_a_listed_frame_opens_one(launch, standin, recorder):
    standin.add_page("/frame", clicked_page(ONE_CLICK_FLOODS[0][1]).replace("tidewellReport('ready')",
                                                                             "tidewellReport('frame-ready')"))
    standin.add_page("/calendar", f"<iframe src='https://{LISTED}/frame' style='{FULL};border:0'></iframe>")
    shell = launch()
    standin.wait_for_report(kind="frame-ready")
    click_page(shell)
    assert settle(standin, recorder) == ["https://elsewhere.test/w0"]
    assert len([l for l in shell.our_lines() if PACE_WARNING in l]) == 1, shell.lines


def test_a_page_without_a_click_opens_at_most_the_pace(launch, standin, recorder):
    # The service page sends itself to foreign addresses every 200 ms for 6 s: without the user the
    # window opens one every 5 s at most. (A report sent just before a navigation may be lost, so
    # the page reports a second after its last.)
    standin.add_page("/calendar", "<script>tidewellLoaded.then(() => { let i = 0; const start = performance.now();"
                                  " const t = setInterval(() => { location.href = 'https://elsewhere.test/n' + i++;"
                                  " if (performance.now() - start >= 6000) { clearInterval(t);"
                                  " setTimeout(() => tidewellReport('done'), 1000); } }, 200); });</script>")
    shell = launch()
    opened = settle(standin, recorder)
    assert 1 <= len(opened) <= 2, opened
    assert opened[0] == "https://elsewhere.test/n0"
    # One warning per burst of dropped opens: each open but the last ends one, the last may too.
    warnings = [l for l in shell.our_lines() if PACE_WARNING in l]
    assert max(1, len(opened) - 1) <= len(warnings) <= len(opened), shell.lines


def test_clicks_on_one_link_after_another_open_each(launch, standin, recorder):
    links = "".join(f"<a href='https://elsewhere.test/l{i}' style='position:fixed;left:0;top:{i * 200}px;"
                    f"width:100%;height:150px;display:block;background:#eef'>link {i}</a>" for i in range(3))
    standin.add_page("/calendar", links + "<script>tidewellLoaded.then(() => tidewellReport('ready'));</script>")
    shell = launch()
    standin.wait_for_report(kind="ready")
    window = shell.wait_for_window()
    for i in range(3):
        subprocess.run(["xdotool", "mousemove", "--window", str(window), "600", str(i * 200 + 75), "click", "1"],
                       check=True)
        recorder.wait_for(f"https://elsewhere.test/l{i}")
    time.sleep(1)
    assert recorder.opened() == [f"https://elsewhere.test/l{i}" for i in range(3)]
    assert not [l for l in shell.our_lines() if " WARN " in l], shell.lines
