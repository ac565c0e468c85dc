"""The page's context menu from the keyboard and the pointer, its link and page entries, and Ctrl+L.

The menus are read as a screen reader reads them, over the accessibility bus; where a menu opens is
read off the screen.
"""

import subprocess
import time

import pytest

from accessibility import accessibility_bus, activate, find_all, gtk_version, read_tree, wait_for
from conftest import wait_for_page_drawn
from standin import Response, page

LINK = "https://tides.example.org/about"

# A link well away from the window's corner, focused when the page loads; the page reports where the
# link is and every contextmenu event it is sent.
PAGE = f"""
<h1>Tidewell</h1>
<p style="margin: 260px 0 0 380px"><a id="tides" href="{LINK}">Read about tides</a></p>
<script>
  const link = document.getElementById('tides');
  addEventListener('contextmenu', e => tidewellReport('contextmenu', {{target: e.target.id}}));
  addEventListener('load', () => {{
    link.focus();
    const r = link.getBoundingClientRect();
    tidewellReport('link', {{rect: [r.left, r.top, r.width, r.height], focused: document.activeElement === link}});
  }});
</script>
"""

LINK_MENU = ["Open Link in Browser", "Copy Link", "Copy Page Address"]


@pytest.fixture
def on_link(launch, standin, window_manager, shell_env):
    """The shell on the page with its link focused and its window focused: (shell, window, env, link rect)."""
    standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", PAGE))
    bus = accessibility_bus(shell_env)
    shell = launch(bus)
    link = standin.wait_for_report(kind="link", page="/calendar")
    assert link["focused"], link
    window = shell.wait_for_window()
    window_manager.activate(window)
    wait_for_page_drawn(window)
    return shell, window, {**shell_env, **bus}, link["rect"]


def menu_items(trees):
    return [n["name"] for n in find_all(trees, role="menu item")]


def window_origin(window):
    from Xlib import display
    d = display.Display()
    try:
        w = d.create_resource_object("window", window)
        at = w.translate_coords(d.screen().root, 0, 0)
        return -at.x, -at.y
    finally:
        d.close()


def screen_pixel(x, y):
    from Xlib import X, display
    d = display.Display()
    try:
        data = d.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xffffffff).data
        return data[2], data[1], data[0]
    finally:
        d.close()


def screen_row(x, y, width):
    """The pixels of one row of the screen, from (x, y) for `width` pixels."""
    from Xlib import X, display
    d = display.Display()
    try:
        return d.screen().root.get_image(x, y, width, 1, X.ZPixmap, 0xffffffff).data
    finally:
        d.close()


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True,
                          timeout=10).stdout


def wait_clipboard(text, timeout=20.0):
    deadline = time.monotonic() + timeout
    while clipboard() != text:
        if time.monotonic() > deadline:
            raise AssertionError(f"the clipboard holds {clipboard()!r}, not {text!r}")
        time.sleep(0.1)


@pytest.mark.parametrize("key", ["shift+F10", "Menu"])
def test_the_menu_key_opens_the_focused_links_menu_at_the_link(on_link, standin, recorder, key):
    shell, window, env, rect = on_link
    left, top = window_origin(window)
    # Just below the link's left end, where the menu opens; the page's background before it does.
    below = (left + int(rect[0]) + 30, top + int(rect[1] + rect[3]) + 20)
    background = screen_pixel(*below)
    corner = screen_pixel(left + 40, top + 40)

    subprocess.run(["xdotool", "key", key], check=True)
    trees = wait_for(env, shell.process.pid, lambda t: menu_items(t))
    # The link's own menu, not the hidden find field's editing menu.
    assert menu_items(trees) == LINK_MENU
    # The page is offered the menu first, on the link, as a browser offers it.
    assert standin.wait_for_report(kind="contextmenu")["target"] == "tides"
    # It opens at the link: the spot below the link changed, the window's corner did not.
    deadline = time.monotonic() + 20
    while screen_pixel(*below) == background:
        assert time.monotonic() < deadline, "nothing opened below the link"
        time.sleep(0.1)
    assert screen_pixel(left + 40, top + 40) == corner

    # Chosen as a screen reader chooses it, the first entry hands the link to the browser.
    activate(env, shell.process.pid, "menu item", "Open Link in Browser")
    recorder.wait_for(LINK)


def test_the_pointers_menu_on_a_link_offers_only_what_works(on_link, standin):
    shell, window, env, rect = on_link
    left, top = window_origin(window)
    subprocess.run(["xdotool", "mousemove", str(left + int(rect[0]) + 10), str(top + int(rect[1]) + 5)], check=True)
    subprocess.run(["xdotool", "click", "3"], check=True)
    trees = wait_for(env, shell.process.pid, lambda t: "Copy Link" in menu_items(t))
    items = menu_items(trees)
    for wanted in LINK_MENU:
        assert wanted in items, items
    # No entry that would open a second window (the browser, unasked).
    for unwanted in ("Open Link", "Open Link in New Window", "Download Linked File", "Copy Link Address"):
        assert unwanted not in items, items
    activate(env, shell.process.pid, "menu item", "Copy Link")
    wait_clipboard(LINK)

    # Off the link, the page's menu: nothing that does nothing here (on the first page there is no
    # way back or forward, and nothing is loading to stop).
    subprocess.run(["xdotool", "mousemove", str(left + 900), str(top + 600), "click", "3"], check=True)
    trees = wait_for(env, shell.process.pid, lambda t: "Reload" in menu_items(t))
    assert menu_items(trees) == ["Reload", "Copy Page Address"]


def test_ctrl_l_and_the_menu_copy_the_pages_address(on_link, standin):
    shell, window, env, rect = on_link
    address = standin.wait_for_report(kind="link")["href"]
    subprocess.run(["xdotool", "key", "ctrl+l"], check=True)
    wait_clipboard(address)

    subprocess.run(["xclip", "-selection", "clipboard", "/dev/null"], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "shift+F10"], check=True)
    wait_for(env, shell.process.pid, lambda t: "Copy Page Address" in menu_items(t))
    activate(env, shell.process.pid, "menu item", "Copy Page Address")
    wait_clipboard(address)


def test_in_the_find_field_the_menu_key_opens_the_fields_own_menu(on_link, standin):
    shell, window, env, rect = on_link
    # What is typed after Ctrl+F lands in the field: it has the keyboard.
    subprocess.run(["xdotool", "key", "--delay", "80", "ctrl+f", "t", "i", "d", "e"], check=True)
    trees = wait_for(env, shell.process.pid, lambda t: [n for n in find_all(t, role="entry", name="Find in page")
                                                        if n.get("text") == "tide"])
    # Only the field's height and its top are read from its extents: GTK 4.8 answers them in the
    # window, GTK 4.18 relative to the accessible parent, without adding up to the window's
    # coordinates along the objects in between (its x comes out wrong). Every object above the
    # field is at the window's top on both, so its top is right on both.
    field = find_all(trees, role="entry", name="Find in page")[0]
    y, height = field["extents"][1], field["extents"][3]
    left, top = window_origin(window)
    width = find_all(trees, role="frame")[0]["extents"][2]
    # The row below the field, across the window: the page's background before the menu opens.
    below = (left, top + y + height + 30, width)
    background = screen_row(*below)
    subprocess.run(["xdotool", "key", "shift+F10"], check=True)
    # The field's own editing menu opens below the field (GTK 4.8 does not put it on the
    # accessibility bus, so it is seen on the screen), and the page's menu does not.
    deadline = time.monotonic() + 20
    while screen_row(*below) == background:
        assert time.monotonic() < deadline, "no menu opened below the find field"
        time.sleep(0.1)
    items = menu_items(read_tree(env, shell.process.pid))
    if gtk_version() < (4, 14):
        assert items == []
    else:
        assert not set(items) & set(LINK_MENU), items


def test_the_menu_keys_menu_closes_when_the_page_changes(launch, standin, window_manager, shell_env):
    # The page goes on to another page by itself a moment after its menu was asked for.
    standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", PAGE + """
      <script>
        addEventListener('contextmenu', () => setTimeout(() => { location.href = '/other'; }, 1500));
      </script>"""))
    bus = accessibility_bus(shell_env)
    env = {**shell_env, **bus}
    shell = launch(bus)
    standin.wait_for_report(kind="link", page="/calendar")
    window = shell.wait_for_window()
    window_manager.activate(window)
    wait_for_page_drawn(window)
    subprocess.run(["xdotool", "key", "shift+F10"], check=True)
    assert menu_items(wait_for(env, shell.process.pid, lambda t: menu_items(t))) == LINK_MENU
    standin.wait_for_report(kind="load", page="/other")
    # Its entries named the link of a page that is gone.
    wait_for(env, shell.process.pid, lambda t: not menu_items(t))
