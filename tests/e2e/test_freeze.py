"""A window whose page has reloaded itself still answers a close request: many starts in a row, each
closed by one WM_DELETE_WINDOW, as a window manager sends when the user clicks close once.

A fault of this kind shows in a few starts of many, and more often on a busy machine, so the test
starts the shell many times (TIDEWELL_FREEZE_STARTS, 30 by default); each start must end with
status 0 soon after its one request. With TIDEWELL_FREEZE_BACKTRACE=1 a start that does not end
reports its threads' stacks (gdb).
"""

import os
import subprocess

import pytest

from test_spine import send_close_once

STARTS = int(os.environ.get("TIDEWELL_FREEZE_STARTS", "30"))

# The page reloads itself, as a page that updates itself does, and reports the reloaded page's
# script: either at once in both runs (the reload then meets the window's first frames, and the
# close request the reloaded page's load) or each once its page has loaded.
RELOADING_PAGE = """
  <script>
    const runs = Number(sessionStorage.getItem('runs') || 0) + 1;
    sessionStorage.setItem('runs', runs);
    const when = AT_ONCE ? Promise.resolve() : tidewellLoaded;
    when.then(() => { if (runs === 1) location.reload(); else tidewellReport('reloaded'); });
  </script>"""


def fresh_home(home):
    """The environment of a first start: a home and XDG folders that nothing has used yet."""
    env = {"HOME": str(home), "XDG_DATA_HOME": str(home / ".local/share"), "XDG_CONFIG_HOME": str(home / ".config"),
           "XDG_CACHE_HOME": str(home / ".cache"), "XDG_STATE_HOME": str(home / ".local/state")}
    for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        os.makedirs(env[key])
    return env


def threads_of(pid):
    """What each thread of a process is doing, for the failure's message."""
    out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex", "thread apply all bt 12"],
                         capture_output=True, text=True, timeout=60).stdout
    return "\n".join(l for l in out.splitlines() if l.startswith(("#", "Thread")))


@pytest.mark.parametrize("managed", [False, True], ids=["no window manager", "openbox"])
@pytest.mark.parametrize("at_once", [True, False], ids=["reloaded and closed while loading", "each once loaded"])
def test_a_window_whose_page_reloaded_itself_closes_at_one_request_every_time(
        launch, standin, request, tmp_path, managed, at_once):
    if managed:
        request.getfixturevalue("window_manager")
    reloading_page = RELOADING_PAGE.replace("AT_ONCE", "true" if at_once else "false")
    hung = []
    for start in range(1, STARTS + 1):
        standin.reset()
        standin.add_page("/calendar", reloading_page)
        # Every other start is a first start, in a home of its own (the web view's data is made
        # and its content rules compiled while the window shows); the rest are daily starts in
        # the test's home.
        shell = launch(fresh_home(tmp_path / f"start-{start}") if start % 2 else None)
        window = shell.wait_for_window(timeout=60)
        standin.wait_for_report(kind="reloaded", timeout=60)
        send_close_once(window)
        try:
            status = shell.wait_exit(timeout=10)
        except subprocess.TimeoutExpired:
            stacks = threads_of(shell.process.pid) if os.environ.get("TIDEWELL_FREEZE_BACKTRACE") else ""
            hung.append(f"start {start}: still running 10 s after its close request\n{stacks}")
            shell.stop()
            continue
        assert status == 0, f"start {start} ended with status {status}"
    assert not hung, f"{len(hung)} of {STARTS} starts did not close:\n" + "\n".join(hung)
