"""The desktop services the shell talks to over the session bus, for the demo's private bus: a
notification server (org.freedesktop.Notifications) and a file manager (org.freedesktop.FileManager1).

Each call is appended to RECORD_FILE as a JSON line. With a display each is also shown as a small
window in the top right corner of the screen for a few seconds, as a desktop's notification
bubbles are, so that a person or a screenshot sees it.

Usage: desktop.py RECORD_FILE
Prints "ready" once both names are owned.
"""

import json
import os
import signal
import sys
import time
from urllib.parse import unquote, urlsplit

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"
FILE_MANAGER = "org.freedesktop.FileManager1"
# How long a bubble stays when the sender leaves the choice to the server, as on most desktops.
DEFAULT_TIMEOUT_MS = 8000


class Bubbles:
    """Small undecorated windows stacked down the top right corner of the screen."""

    WIDTH = 340

    def __init__(self):
        self.gtk = None
        if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
            return
        try:
            import gi
            gi.require_version("Gtk", "4.0")
            from gi.repository import Gtk
            if Gtk.init_check():
                self.gtk = Gtk
        except (ImportError, ValueError):
            self.gtk = None
        self.open = []
        if self.gtk:
            css = self.gtk.CssProvider()
            css.load_from_data(b"""
                window.bubble { background: #1f2933; color: #f5f7fa; border-radius: 0; }
                .bubble .app { color: #9fb3c8; font-size: 11px; }
                .bubble .summary { font-weight: bold; font-size: 14px; }
                .bubble .body { font-size: 12px; }
            """)
            from gi.repository import Gdk
            self.gtk.StyleContext.add_provider_for_display(Gdk.Display.get_default(), css, 800)

    def show(self, app, summary, body, timeout_ms, on_click=None):
        """`on_click`, when given, runs when the bubble is clicked, which closes it, as a desktop's
        notification bubble does."""
        if not self.gtk:
            return
        Gtk = self.gtk
        window = Gtk.Window(decorated=False, resizable=False, title=f"{app}: {summary}")
        window.add_css_class("bubble")
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=3, margin_top=10, margin_bottom=12,
                      margin_start=14, margin_end=14)
        for text, css in ((app, "app"), (summary, "summary"), (body, "body")):
            if text:
                label = Gtk.Label(label=text, xalign=0, wrap=True, max_width_chars=40)
                label.add_css_class(css)
                box.append(label)
        window.set_child(box)
        if on_click is not None:
            click = Gtk.GestureClick()

            def clicked(*_):
                on_click()
                window.close()
            click.connect("released", clicked)
            window.add_controller(click)
        window.set_default_size(self.WIDTH, -1)
        window.connect("map", lambda w: GLib.idle_add(self._place))
        window.connect("close-request", lambda w: self._forget(w) or False)
        self.open.append(window)
        window.present()
        GLib.timeout_add(timeout_ms if timeout_ms > 0 else DEFAULT_TIMEOUT_MS, lambda: window.close() and False)

    def _forget(self, window):
        if window in self.open:
            self.open.remove(window)
        GLib.idle_add(self._place)

    def _place(self):
        """Stacks the open bubbles from the top right corner down. GTK 4 leaves a window's position
        to the window manager, so on X11 the windows are moved through Xlib; elsewhere they stay
        where the compositor puts them."""
        try:
            gi_x11 = __import__("gi.repository.GdkX11", fromlist=["GdkX11"])
            from Xlib import display
            d = display.Display()
        except Exception:  # no X11 display (Wayland without Xwayland) or no bindings: left as placed
            return False
        try:
            screen_width = d.screen().width_in_pixels
            y = 12
            for window in self.open:
                surface = window.get_surface()
                if not isinstance(surface, gi_x11.X11Surface):
                    continue
                xid = gi_x11.X11Surface.get_xid(surface)
                height = max(window.get_height(), 60)
                d.create_resource_object("window", xid).configure(x=screen_width - self.WIDTH - 12, y=y)
                y += height + 8
            d.sync()
        finally:
            d.close()
        return False


class Desktop:
    def __init__(self, record_file):
        self.record_file = record_file
        self.bubbles = Bubbles()

    def record(self, entry):
        entry["time"] = time.time()
        with open(self.record_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")


class Notifications(dbus.service.Object):
    def __init__(self, bus, desktop):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.desktop = desktop
        self.next_id = 1

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"]

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("tidewell-demo-desktop", "Tidewell demo", "1.0", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        notification_id = self.next_id
        self.next_id += 1
        self.desktop.record({"service": "notification", "id": notification_id, "app_name": str(app_name),
                             "summary": str(summary), "body": str(body)})
        # A click on the bubble is the notification's default action, as on a desktop: the sender
        # hears ActionInvoked (it brings its window forward), then that the notification closed.
        keys = [str(a) for a in actions[0::2]]
        on_click = None
        if "default" in keys:
            def on_click():
                self.desktop.record({"service": "notification click", "id": notification_id})
                self.ActionInvoked(dbus.UInt32(notification_id), "default")
                self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(2))
        self.desktop.bubbles.show(str(app_name), str(summary), str(body), int(timeout), on_click)
        return dbus.UInt32(notification_id)

    @dbus.service.method(NOTIFICATIONS, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, dbus.UInt32(3))

    @dbus.service.signal(NOTIFICATIONS, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass


class FileManager(dbus.service.Object):
    def __init__(self, bus, desktop):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.desktop = desktop

    def _show(self, kind, uris):
        paths = [unquote(urlsplit(str(u)).path) for u in uris]
        self.desktop.record({"service": "file manager", "kind": kind, "paths": paths})
        for path in paths:
            folder, name = os.path.split(path) if kind == "item" else (path, "")
            listing = "\n".join(("▸ " if n == name else "   ") + n for n in sorted(os.listdir(folder))) \
                if os.path.isdir(folder) else ""
            self.desktop.bubbles.show("Files (the demo's file manager)", folder, listing, DEFAULT_TIMEOUT_MS)

    @dbus.service.method(FILE_MANAGER, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self._show("item", uris)

    @dbus.service.method(FILE_MANAGER, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self._show("folder", uris)


def main():
    # Ctrl-C in the demo's terminal reaches this process too; the demo stops it in its own time.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    desktop = Desktop(sys.argv[1])
    names = [dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True),
             dbus.service.BusName(FILE_MANAGER, bus, do_not_queue=True)]
    Notifications(bus, desktop)
    FileManager(bus, desktop)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del names


if __name__ == "__main__":
    main()
