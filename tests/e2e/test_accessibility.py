"""What a screen reader reads of the shell, read over the accessibility bus as one reads it.

Every control of ours has a name and a role. The page's own content is another matter: the web
view's content lives in the web process, which exports it on the accessibility bus itself; the
window reaches it only through GTK's AT-SPI socket (GTK 4.14 and later), which WebKitGTK uses
where the GTK it runs on has it. On an older GTK the window's web view is a leaf and the content is
reachable only by its bus name, which no screen reader looks for.
"""

import os
import re
import subprocess

import dbus
import pytest

from accessibility import BUTTON, accessibility_bus, find_all, gtk_version, read_tree, wait_for, walk, web_view
from conftest import wait_for_page_drawn
from standin import Response, page

PAGE = """
<h1>Harbour calendar</h1>
<p id="intro">High water at noon, low water at six.</p>
<p><a href="https://tides.example.org/">Read about tides</a></p>
<script>
  document.addEventListener('selectionchange', () => {
    tidewellReport('selection', {text: document.getSelection().toString()});
  });
</script>
"""

# Roles a user acts on: each needs a name of its own, never the toolkit's type name.
CONTROLS = {BUTTON, "toggle button", "entry", "text", "check box", "menu item", "combo box", "link"}


@pytest.fixture
def reader(launch, standin, window_manager, shell_env):
    """The shell on the page, focused, with the accessibility bus up: (shell, window, env)."""

    def _start(env=None):
        standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", PAGE))
        bus = accessibility_bus(shell_env)
        shell = launch({**bus, **(env or {})})
        standin.wait_for_report(kind="load", page="/calendar")
        window = shell.wait_for_window()
        window_manager.activate(window)
        wait_for_page_drawn(window)
        return shell, window, {**shell_env, **bus}

    return _start


def test_every_control_of_ours_has_a_name_and_a_role(reader):
    shell, window, env = reader()
    subprocess.run(["xdotool", "key", "ctrl+f"], check=True)
    trees = wait_for(env, shell.process.pid, lambda t: any(
        "focused" in n.get("states", []) for n in find_all(t, role="entry", name="Find in page")))
    assert [n["name"] for n in find_all(trees, role="frame")] == ["Tidewell"]
    for role, name in (("entry", "Find in page"), (BUTTON, "Previous match"), (BUTTON, "Next match"),
                       (BUTTON, "Close")):
        assert len(find_all(trees, role=role, name=name)) == 1, (role, name)
    # Ours is everything but the web view's inside: the page's content is the page's, and WebKit
    # keeps an unnamed, zero-size text object of its own there for input methods (GTK 4.18).
    page = {id(n) for n in walk(web_view(trees))} - {id(web_view(trees))}
    unnamed = [(n["role"], n["name"]) for n in find_all(trees)
               if id(n) not in page and n["role"] in CONTROLS and
               (not n["name"] or re.fullmatch(r"Gtk[A-Za-z]+", n["name"]))]
    assert unnamed == []
    # A label is read by its text; an empty one (the match count before a search) is not there. After a
    # search it says which match is selected, of how many.
    assert [n for n in find_all(trees, role="label") if not n.get("text")] == []

    subprocess.run(["xdotool", "type", "--delay", "60", "water"], check=True)
    trees = wait_for(env, shell.process.pid, lambda t: find_all(t, role="label", name="1 of 2"))
    # Closing the bar from its named button hands the keyboard back to the page.
    from accessibility import activate
    activate(env, shell.process.pid, BUTTON, "Close")
    wait_for(env, shell.process.pid, lambda t: all(
        "focused" not in n.get("states", []) for n in find_all(t, role="entry", name="Find in page")))


def web_process_tree(env):
    """The page's tree as the web process exports it on the accessibility bus: every object's role
    and name, read by the bus name WebKit's web process takes there."""
    bus = dbus.bus.BusConnection(env["AT_SPI_BUS_ADDRESS"])
    names = [str(n) for n in bus.list_names() if ".WebProcess-" in str(n)]
    found = []

    def walk(name, path, depth):
        accessible = dbus.Interface(bus.get_object(name, path), "org.a11y.atspi.Accessible")
        properties = dbus.Interface(bus.get_object(name, path), "org.freedesktop.DBus.Properties")
        found.append(str(properties.Get("org.a11y.atspi.Accessible", "Name")))
        if depth < 20:
            for child_name, child_path in accessible.GetChildren():
                walk(str(child_name), str(child_path), depth + 1)

    for name in names:
        # The web process exports its root under a path of its own making, before anyone has asked
        # for a child of it: the one object there.
        introspection = subprocess.run(["gdbus", "introspect", "--address", env["AT_SPI_BUS_ADDRESS"], "--dest", name,
                                        "--object-path", "/org/a11y/webkit/accessible", "--recurse"],
                                       capture_output=True, text=True, check=True).stdout
        for root in re.findall(r"node (/org/a11y/webkit/accessible/[^/\s]+) \{", introspection)[:1]:
            walk(name, root, 0)
    return names, found


@pytest.mark.parametrize("sandbox", ["sandboxed", "unsandboxed"])
def test_what_a_screen_reader_reaches_of_the_page(reader, sandbox):
    env_overrides = {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"} if sandbox == "unsandboxed" else {}
    shell, window, env = reader(env_overrides)
    # The web process exports the page: the heading, the text and the link are all there.
    names, exported = web_process_tree(env)
    assert len(names) == 1, names
    for wanted in ("Harbour calendar", "Read about tides"):
        assert wanted in exported, exported
    trees = read_tree(env, shell.process.pid)
    view = web_view(trees)
    from_the_window = [n["name"] for n in find_all(trees)]
    if gtk_version() >= (4, 14):
        # WebKitGTK plugs the web process's tree into the window through GTK's AT-SPI socket: walking
        # down from the application, a screen reader reaches the page's document, its heading, its
        # text and its link, inside the web view.
        documents = find_all([view], role="document web")
        assert [d["name"] for d in documents] == ["Tidewell"], from_the_window
        inside = find_all(documents)
        assert [n["text"] for n in inside if n["role"] == "heading"] == ["Harbour calendar"]
        assert any(n["role"] == "paragraph" and n.get("text") == "High water at noon, low water at six."
                   for n in inside), inside
        assert [n["name"] for n in inside if n["role"] == "link"] == ["Read about tides"]
    else:
        # GTK 4.8 has no socket: the web view is a leaf, and a screen reader that walks from the
        # window finds none of the page. (No application on the bus is the web process either.)
        assert view["children"] == []
        assert "Read about tides" not in from_the_window
        everyone = read_tree(env)
        assert [app["pid"] for app in everyone] == [shell.process.pid]


def test_f7_turns_caret_browsing_on_and_off_and_the_window_remembers_it(reader, standin, shell_env):
    shell, window, env = reader()

    def select_from_the_caret():
        # With caret browsing a click places a caret in the text, and Shift+End selects from it.
        standin.reports.clear()
        subprocess.run(["xdotool", "mousemove", "--window", str(window), "60", "60", "click", "1"], check=True)
        subprocess.run(["xdotool", "key", "--delay", "80", "Home", "shift+End"], check=True)
        standin.wait_for("reports", lambda rs: any(r["kind"] == "selection" and r["text"] == "Harbour calendar"
                                                   for r in rs))

    subprocess.run(["xdotool", "key", "F7"], check=True)
    select_from_the_caret()
    shell.close_window(window)
    assert shell.wait_exit() == 0
    state = os.path.join(shell_env["XDG_STATE_HOME"], "app.tidewell.desktop", "window-state")
    assert "caret_browsing=true\n" in open(state).read()

    standin.reset()
    shell, window, env = reader()
    select_from_the_caret()
    subprocess.run(["xdotool", "key", "F7"], check=True)
    shell.close_window(window)
    assert shell.wait_exit() == 0
    assert "caret_browsing=false\n" in open(state).read()


def test_a_tests_session_bus_starts_only_the_accessibility_bus(session_bus):
    # A desktop service the machine has installed (a portal, a settings daemon) started on a test's
    # bus would join its accessibility bus too, and what a screen reader sees there would depend on
    # the machine.
    bus = dbus.bus.BusConnection(session_bus.address)
    try:
        names = {str(n) for n in bus.list_activatable_names()} - {"org.freedesktop.DBus"}
    finally:
        bus.close()
    assert names == {"org.a11y.Bus"}
