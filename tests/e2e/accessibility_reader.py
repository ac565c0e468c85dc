"""Reads the accessibility tree over AT-SPI, as a screen reader does, and prints it as JSON.

Usage: accessibility_reader.py PID|--all [--activate ROLE NAME]
Prints the applications on the accessibility bus named by AT_SPI_BUS_ADDRESS (or found through the
session bus) whose process is PID, or every application with --all, each as a tree of
{"name", "role", "text", "states", "extents", "children"}; "extents" are [x, y, width, height] in the
window (see window_extents). With --activate it instead performs the
first action of the first object of that role and name (what a screen reader does to press a button
or choose a menu item) and prints "done". It runs as a process of its own because
libatspi connects once, to the bus of the environment it starts in.
"""

import json
import sys

import pyatspi

# A page's tree can be deep and wide; past these the reader stops, as no test needs more.
MAX_DEPTH = 40
MAX_CHILDREN = 200


def parent_relative(app):
    """Whether the application's toolkit answers extents relative to the accessible parent: GTK 4.10
    and later do (from GtkAccessible's bounds, new in 4.10), whatever coordinates are asked for;
    GTK 4.8 answers them in the window, as a GTK 4 application cannot know where its window is."""
    try:
        toolkit, version = app.get_toolkit_name(), app.get_toolkit_version()
    except Exception:
        return False
    parts = [int(p) for p in version.split(".")[:2] if p.isdigit()]
    return toolkit == "GTK" and len(parts) == 2 and tuple(parts) >= (4, 10)


def node(accessible, depth, relative=False, origin=None):
    """`origin` is the parent's position in the window; None above the window (the application),
    whose own extents are not in it."""
    item = {"name": accessible.name or "", "role": accessible.getRoleName(), "children": []}
    try:
        text = accessible.queryText()
        item["text"] = text.getText(0, min(text.characterCount, 2000))
    except NotImplementedError:
        pass
    try:
        item["states"] = sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates())
    except Exception:
        item["states"] = []
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        x, y = extents.x, extents.y
        if origin is None:
            x, y = 0, 0  # the window itself
        elif relative:
            x, y = origin[0] + x, origin[1] + y
        item["extents"] = [x, y, extents.width, extents.height]
    except NotImplementedError:
        pass
    if depth == 0:
        child_origin = None  # the application's children are its windows
    else:
        child_origin = tuple(item["extents"][:2]) if "extents" in item else (origin or (0, 0))
    if depth < MAX_DEPTH:
        for index in range(min(accessible.childCount, MAX_CHILDREN)):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                item["children"].append(node(child, depth + 1, relative, child_origin))
    return item


def activate(accessible, role, name):
    if accessible.getRoleName() == role and accessible.name == name:
        accessible.queryAction().doAction(0)
        return True
    for index in range(min(accessible.childCount, MAX_CHILDREN)):
        child = accessible.getChildAtIndex(index)
        if child is not None and activate(child, role, name):
            return True
    return False


def main():
    wanted = None if sys.argv[1] == "--all" else int(sys.argv[1])
    action = sys.argv[sys.argv.index("--activate") + 1:][:2] if "--activate" in sys.argv else None
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None:
            continue
        try:
            pid = app.get_process_id()
        except Exception:
            pid = -1
        if wanted is not None and pid != wanted:
            continue
        if action:
            if activate(app, *action):
                print("done")
                return
            continue
        tree = node(app, 0, parent_relative(app))
        tree["pid"] = pid
        apps.append(tree)
    if action:
        sys.exit(f"no {action[0]} named {action[1]!r}")
    json.dump(apps, sys.stdout)


if __name__ == "__main__":
    main()
