"""A page's window.print() opens the print dialog only on the user's own action: right after a click
or key press the window received, once per action, never at load or in a loop. The X window tree
shows whether a print dialog is on screen."""

import subprocess
import time

import pytest

from test_frames import FULL, LISTED
from test_navigation import click_page
from test_shortcuts import press, wait_for_window_named, windows_named

REFUSED = "refused a page's print without the user's action"
# A page that prints at load and then in a loop, and reports when it is done.
PRINTS_BY_ITSELF = ("<script>window.print(); let n = 0; const t = setInterval(() => { window.print();"
                    " if (++n === 20) { clearInterval(t); tidewellReport('printed'); } }, 50);</script>")


@pytest.mark.parametrize("where", ["the service page", "a listed frame"])
def test_print_without_the_user_opens_no_dialog(launch, standin, where):
    if where == "a listed frame":
        standin.add_page("/frame", PRINTS_BY_ITSELF)
        standin.add_page("/calendar", f"<iframe src='https://{LISTED}/frame' style='{FULL};border:0'></iframe>")
    else:
        standin.add_page("/calendar", PRINTS_BY_ITSELF)
    shell = launch()
    standin.wait_for_report(kind="printed")
    time.sleep(1)
    assert not windows_named(shell, "Print")
    assert len([l for l in shell.our_lines() if REFUSED in l]) == 1, shell.lines


def test_a_click_on_a_print_button_opens_one_dialog(launch, standin, window_manager):
    # The button's handler prints three times: the first shows the dialog (the page waits for it),
    # the others come after the click's moment has been spent.
    standin.add_page("/calendar", f"<button id=p style='{FULL}'>Print</button><script>"
                                  "document.getElementById('p').addEventListener('click', () => {"
                                  " for (let i = 0; i < 3; i++) window.print(); tidewellReport('printed'); });"
                                  "tidewellLoaded.then(() => tidewellReport('ready'));</script>")
    shell = launch()
    standin.wait_for_report(kind="ready")
    click_page(shell)
    dialog = wait_for_window_named(shell, "Print")
    assert len(windows_named(shell, "Print")) == 1
    subprocess.run(["xdotool", "windowactivate", "--sync", str(dialog)], check=True)
    press("Escape")
    standin.wait_for_report(kind="printed")
    time.sleep(1)
    assert not windows_named(shell, "Print")
    assert len([l for l in shell.our_lines() if REFUSED in l]) == 1, shell.lines
