"""What a screen reader reads of the shell: the accessibility bus of a test's session bus, and the
tree of accessible objects read from it by accessibility_reader.py in a process of its own."""

import json
import os
import subprocess
import sys
import time

READER = os.path.join(os.path.dirname(__file__), "accessibility_reader.py")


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
