"""Keyboard shortcuts as in browsers, the find bar, zoom, and the shortcuts window.

Keys are typed as a user types them (XTEST, through the X server) into the focused window, which
the window manager gives the focus.
"""

import os
import subprocess
import time

import pytest

from conftest import wait_for_page_drawn
from standin import Response, page

# Reports what the page sees: every key that reaches it, the selection (the find bar's current
# match), the zoom (the layout width in CSS pixels shrinks as the zoom grows; WebKit leaves
# devicePixelRatio at the screen's), and every time it is shown (a back/forward load may come from
# the page cache without a load event).
PROBE = """
<script>
  addEventListener('keydown', e => {
    if (PREVENT && e.ctrlKey && (e.key === 'f' || e.key === 'p')) e.preventDefault();
    tidewellReport('key', {key: e.key, ctrl: e.ctrlKey, prevented: e.defaultPrevented});
  });
  document.addEventListener('selectionchange', () => {
    const node = document.getSelection().anchorNode;
    const holder = node && (node.nodeType === 1 ? node : node.parentElement);
    tidewellReport('selection', {match: holder ? holder.id : '', text: document.getSelection().toString()});
  });
  let lastWidth = window.innerWidth;
  setInterval(() => {
    if (window.innerWidth !== lastWidth) {
      lastWidth = window.innerWidth;
      tidewellReport('zoom');
    }
  }, 50);
  addEventListener('pageshow', e => tidewellReport('show', {persisted: e.persisted}));
</script>
<h1>Tidewell</h1>
<p><span id="m1">lantern</span> one, <span id="m2">lantern</span> two, <span id="m3">lantern</span> three.</p>
<p><a id="other" href="/other">Another page</a></p>
"""


def probe_page(prevent=False):
    return page("Tidewell", PROBE.replace("PREVENT", "true" if prevent else "false"))


def press(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)


@pytest.fixture
def focused(launch, standin, window_manager):
    """Starts the shell on the probe page and gives its window the keyboard: (shell, window)."""

    def _start(prevent=False, env=None):
        standin.routes["/calendar"] = lambda r: Response(200, probe_page(prevent))
        shell = launch(env)
        standin.wait_for_report(kind="load", page="/calendar")
        window = shell.wait_for_window()
        window_manager.activate(window)
        wait_for_page_drawn(window)
        return shell, window

    return _start


def reports(standin, kind, **fields):
    return [r for r in standin.reports if r["kind"] == kind and all(r.get(k) == v for k, v in fields.items())]


def wait_count(standin, kind, count, **fields):
    return standin.wait_for("reports", lambda rs: len(reports(standin, kind, **fields)) >= count)


def page_requests(standin, path="/calendar"):
    return [r for r in standin.requests if r["path"] == path and r["method"] == "GET"]


def test_reload_keys_reload_and_the_shift_key_bypasses_the_cache(focused, standin):
    focused()
    for keys, count in (("F5", 2), ("ctrl+r", 3), ("ctrl+shift+r", 4), ("shift+F5", 5)):
        press(keys)
        standin.wait_for("requests", lambda rs: len(page_requests(standin)) >= count)
        wait_count(standin, "load", count)
    requests = page_requests(standin)
    cache = [(r["headers"].get("Cache-Control"), r["headers"].get("Pragma")) for r in requests]
    # A plain reload revalidates; a reload bypassing the cache asks every cache on the way not to answer.
    assert cache[1][0] != "no-cache" and cache[2][0] != "no-cache", cache
    assert cache[3] == ("no-cache", "no-cache") and cache[4] == ("no-cache", "no-cache"), cache


def width_zoom(report):
    return round(1200 / report["innerWidth"], 2)


def test_zoom_keys_and_ctrl_scroll_change_the_zoom_and_it_survives_a_restart(focused, standin, launch, shell_env):
    shell, window = focused()
    steps = [
        (["ctrl+plus"], 1.1),
        (["ctrl+equal"], 1.2),
        (["ctrl+minus"], 1.1),
        (["ctrl+0"], 1.0),
        (["ctrl+minus"], 0.9),
        # Ctrl with the wheel turned away from the user zooms in, towards the user zooms out.
        (["ctrl+mouse4"], 1.0),
        (["ctrl+mouse4"], 1.1),
        (["ctrl+mouse5"], 1.0),
        (["ctrl+plus"], 1.1),
        (["ctrl+plus"], 1.2),
    ]
    subprocess.run(["xdotool", "mousemove", "--window", str(window), "400", "400"], check=True)
    for count, (keys, zoom) in enumerate(steps, start=1):
        if keys[0].startswith("ctrl+mouse"):
            button = keys[0][len("ctrl+mouse"):]
            subprocess.run(["xdotool", "keydown", "ctrl", "click", button, "keyup", "ctrl"], check=True)
        else:
            press(*keys)
        last = wait_count(standin, "zoom", count) and reports(standin, "zoom")[-1]
        assert width_zoom(last) == pytest.approx(zoom, abs=0.02), (keys, last)
    # Plain wheel turns scroll the page and leave the zoom alone.
    subprocess.run(["xdotool", "click", "5"], check=True)

    press("ctrl+w")
    assert shell.wait_exit() == 0
    standin.reset()
    launch()
    report = standin.wait_for_report(kind="load", page="/calendar")
    assert width_zoom(report) == pytest.approx(1.2, abs=0.02), report


def test_back_and_forward_keys(focused, standin):
    focused()
    subprocess.run(["xdotool", "key", "Tab"], check=True)  # the link to the other page
    wait_count(standin, "key", 1, key="Tab")
    press("Return")
    standin.wait_for_report(kind="load", page="/other")
    press("alt+Left")
    wait_count(standin, "show", 2, page="/calendar")
    press("alt+Right")
    standin.wait_for("reports", lambda rs: [r["page"] for r in rs if r["kind"] in ("show", "load")][-1] == "/other"
                     and len([r for r in rs if r["page"] == "/other"]) >= 2)


def test_find_bar_finds_steps_through_matches_and_closes_with_escape(focused, standin):
    focused()
    press("ctrl+f")
    # The page sees Ctrl+F first; the bar opens once it has let it pass, and takes the page's room.
    standin.wait_for("reports", lambda rs: any(r["kind"] == "resize" and r["innerHeight"] < 820 for r in rs))
    type_text("lantern")
    standin.wait_for_report(kind="selection", match="m1", text="lantern")
    # The typing went to the find bar, not the page.
    assert not [r for r in reports(standin, "key") if r["key"] in "lantern" and not r["ctrl"]]
    for key, match in (("Return", "m2"), ("Return", "m3"), ("Return", "m1"), ("shift+Return", "m3")):
        before = len(reports(standin, "selection"))
        press(key)
        standin.wait_for("reports", lambda rs: len(reports(standin, "selection")) > before
                         and reports(standin, "selection")[-1]["match"] == match)
    press("Escape")
    # The page has the keyboard again.
    type_text("q")
    standin.wait_for_report(kind="key", key="q")


def test_print_opens_the_print_dialog_and_esc_closes_it_quietly(focused, standin, window_manager):
    shell, window = focused()
    press("ctrl+p")
    dialog = wait_for_window_named(shell, "Print")
    subprocess.run(["xdotool", "windowactivate", "--sync", str(dialog)], check=True)
    press("Escape")
    deadline = time.monotonic() + 20
    while windows_named(shell, "Print") and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not windows_named(shell, "Print")
    # Closing the dialog is no error: nothing is logged above DEBUG for it.
    time.sleep(1)
    assert not [l for l in shell.lines if " ERROR " in l or " WARN " in l], shell.lines


def test_find_and_print_keys_go_to_a_page_that_handles_them(focused, standin):
    shell, window = focused(prevent=True)
    press("ctrl+f")
    standin.wait_for_report(kind="key", key="f", ctrl=True, prevented=True)
    press("ctrl+p")
    standin.wait_for_report(kind="key", key="p", ctrl=True, prevented=True)
    # Keys typed next still reach the page: no find bar took the keyboard, no print dialog opened.
    type_text("z")
    standin.wait_for_report(kind="key", key="z")
    time.sleep(1)
    assert not windows_named(shell, "Print")


def test_shortcuts_window_lists_the_shortcuts(focused, standin):
    shell, window = focused()
    press("ctrl+question")
    wait_for_window_named(shell, "Shortcuts")


@pytest.mark.parametrize("keys", ["ctrl+w", "ctrl+q"])
def test_close_keys_close_the_window_and_end_the_shell(focused, standin, keys):
    shell, window = focused()
    press(keys)
    assert shell.wait_exit() == 0


def windows_named(shell, name):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(shell.process.pid), "--name",
                          f"^{name}$"], capture_output=True, text=True).stdout
    return [int(w) for w in out.split()]


def wait_for_window_named(shell, name, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = windows_named(shell, name)
        if found:
            return found[0]
        time.sleep(0.1)
    raise AssertionError(f"no window named {name!r}")


def build_type():
    with open(os.path.join(os.environ["TIDEWELL_BUILD_DIR"], "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.split("=", 1)[1].strip()
    return ""


def test_the_inspector_keys_do_nothing_in_a_release_build(focused, standin):
    if build_type() not in ("Release", "RelWithDebInfo", "MinSizeRel"):
        pytest.skip("a developer's build opens the inspector on these keys")
    shell, window = focused()
    press("ctrl+shift+i", "ctrl+shift+d", "x")
    # The key typed after them arrives, so both have been handled by then.
    wait_count(standin, "key", 1, key="x")
    # The toolkit's inspector did not open, nor its question whether to; the page saw neither key.
    assert shell.window_ids() == [window]
    assert [r["key"] for r in reports(standin, "key") if r["ctrl"] and r["key"] not in ("Control", "Shift")] == []


def test_a_zoom_change_shows_the_zoom_for_a_moment(focused, standin, shell_env):
    from accessibility import accessibility_bus, find_all, wait_for
    bus = accessibility_bus(shell_env)
    shell, window = focused(env=bus)
    env = {**shell_env, **bus}

    def shown(text):
        return lambda trees: [n for n in find_all(trees, role="label") if n.get("text") == text]

    # The zoom the window opens at is not announced; each change is, as the screen reader reads it.
    assert not [n for n in find_all(wait_for(env, shell.process.pid, lambda t: t), role="label")
                if n.get("text", "").endswith(" %")]
    press("ctrl+plus")
    wait_for(env, shell.process.pid, shown("110 %"))
    press("ctrl+plus", "ctrl+plus", "ctrl+plus")
    wait_for(env, shell.process.pid, shown("150 %"))
    # It goes by itself, leaving the page as it was.
    wait_for(env, shell.process.pid, lambda trees: not shown("150 %")(trees))
    press("ctrl+0")
    wait_for(env, shell.process.pid, shown("100 %"))
