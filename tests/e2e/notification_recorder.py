"""A notification server for tests: owns org.freedesktop.Notifications on the session bus named by
DBUS_SESSION_BUS_ADDRESS and appends every Notify call to a JSON-lines file.

Usage: notification_recorder.py RECORD_FILE [--markup]
With --markup it advertises the body-markup capability, as most desktop servers do.
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Recorder(dbus.service.Object):
    def __init__(self, bus, path, record_file, markup):
        super().__init__(bus, path)
        self.record_file = record_file
        self.markup = markup
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.markup else ["body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("tidewell-test-recorder", "tests", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        record = {"app_name": str(app_name), "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                  "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
                  "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(timeout),
                  "received": time.monotonic()}
        with open(self.record_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        self.next_id += 1
        return self.next_id - 1


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    Recorder(bus, "/org/freedesktop/Notifications", sys.argv[1], "--markup" in sys.argv)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
