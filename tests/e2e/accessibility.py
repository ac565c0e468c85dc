"""What a screen reader reads of the shell: the accessibility bus of a test's session bus, and the
tree of accessible objects read from it by accessibility_reader.py in a process of its own."""

import json
import os
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

READER = os.path.join(os.path.dirname(__file__), "accessibility_reader.py")

# The role names the reader reports are the AT-SPI library's: a push button is "push button" in
# at-spi2-core 2.46 (Debian 12) and "button" in 2.56 (Debian 13), whatever the GTK.
BUTTON = Atspi.role_get_name(Atspi.Role.PUSH_BUTTON)


def gtk_version():
    """The GTK the shell was built with and runs on, as (major, minor)."""
    out = subprocess.run(["pkg-config", "--modversion", "gtk4"], capture_output=True, text=True, check=True).stdout
    return tuple(int(part) for part in out.strip().split(".")[:2])


def web_view(trees):
    """The window's web view, found by its place rather than its name (GTK 4.8 names it after its
    type, later GTK after nothing or the page): the find bar is followed by the zoom indicator's
    overlay, whose first child is the web view."""
    for parent in find_all(trees):
        roles = [(child["role"], child["name"]) for child in parent["children"]]
        if ("form", "Find in page") in roles:
            overlay = parent["children"][roles.index(("form", "Find in page")) + 1]
            return overlay["children"][0]
    raise AssertionError(f"no find bar in the window: {json.dumps(trees)[:4000]}")


def accessibility_bus(env):
    """Starts the accessibility bus of the session bus in `env` (as a desktop session does) and
    returns the environment that points the shell and the reader at it. The address is passed
    explicitly: the display is shared by every test, and a bus address left on it by an earlier
    test's launcher would name a bus that is gone."""
    out = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                          "org.a11y.Bus.GetAddress"], env=env, capture_output=True, text=True, check=True,
                         timeout=30).stdout
    return {"AT_SPI_BUS_ADDRESS": out.strip()}


def read_tree(env, pid=None):
    """The applications on the accessibility bus (those of process `pid` only, when given)."""
    out = subprocess.run([sys.executable, READER, str(pid) if pid is not None else "--all"], env=env,
                         capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError(f"the accessibility reader failed: {out.stderr[-2000:]}")
    return json.loads(out.stdout)


def activate(env, pid, role, name):
    """Performs the object's first action (presses the button, chooses the menu item)."""
    out = subprocess.run([sys.executable, READER, str(pid), "--activate", role, name], env=env, capture_output=True,
                         text=True, timeout=60)
    if out.returncode != 0:
        raise AssertionError(f"could not activate the {role} {name!r}: {out.stderr[-2000:]}")


def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def find_all(trees, role=None, name=None):
    return [n for tree in trees for n in walk(tree)
            if (role is None or n["role"] == role) and (name is None or n["name"] == name)]


def wait_for(env, pid, condition, timeout=30.0):
    """Reads the tree until `condition(trees)` holds; returns the trees."""
    deadline = time.monotonic() + timeout
    while True:
        trees = read_tree(env, pid)
        if condition(trees):
            return trees
        if time.monotonic() > deadline:
            raise AssertionError(f"the accessibility tree never matched; last read: {json.dumps(trees)[:4000]}")
        time.sleep(0.2)
