"""A notification server for tests: owns org.freedesktop.Notifications on the session bus named by
DBUS_SESSION_BUS_ADDRESS and appends every Notify call to a JSON-lines file.

Usage: notification_recorder.py RECORD_FILE [--markup] [--actions] [--delay SECONDS]
With --markup it advertises the body-markup capability, as most desktop servers do; with --actions
the actions capability. --delay answers each Notify call that many seconds late, like a busy server.
Lines on standard input act as the user: "click ID [TOKEN]" invokes the notification's default
action (sending the activation token TOKEN first when given), "close ID" closes it (reason 2,
dismissed by the user). Each is answered with "done" on stdout.
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

from command_loop import serve_commands

NAME = "org.freedesktop.Notifications"


class Recorder(dbus.service.Object):
    def __init__(self, bus, path, record_file, markup, actions, delay):
        super().__init__(bus, path)
        self.record_file = record_file
        self.capabilities = ["body"] + (["body-markup"] if markup else []) + (["actions"] if actions else [])
        self.delay = delay
        self.next_id = 1

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("tidewell-test-recorder", "tests", "1.0", "1.2")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout, reply, error):
        notification_id = self.next_id
        self.next_id += 1
        record = {"id": notification_id, "app_name": str(app_name), "replaces_id": int(replaces_id),
                  "app_icon": str(app_icon), "summary": str(summary), "body": str(body),
                  "actions": [str(a) for a in actions], "hints": {str(k): str(v) for k, v in hints.items()},
                  "timeout": int(timeout), "received": time.monotonic()}
        with open(self.record_file, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")
        if self.delay:
            GLib.timeout_add(int(self.delay * 1000), lambda: reply(dbus.UInt32(notification_id)) and False)
        else:
            reply(dbus.UInt32(notification_id))

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActivationToken(self, notification_id, token):
        pass

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    def command(self, line):
        verb, _, argument = line.strip().partition(" ")
        if verb == "click":
            notification_id, _, token = argument.partition(" ")
            if token:
                # As a server of version 1.2 does: the desktop's token for the activation first.
                self.ActivationToken(dbus.UInt32(int(notification_id)), token)
            self.ActionInvoked(dbus.UInt32(int(notification_id)), "default")
        elif verb == "close":
            self.NotificationClosed(dbus.UInt32(int(argument)), dbus.UInt32(2))
        print("done", flush=True)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    delay = float(sys.argv[sys.argv.index("--delay") + 1]) if "--delay" in sys.argv else 0.0
    recorder = Recorder(bus, "/org/freedesktop/Notifications", sys.argv[1], "--markup" in sys.argv,
                        "--actions" in sys.argv, delay)
    serve_commands(recorder)
    del name


if __name__ == "__main__":
    main()
