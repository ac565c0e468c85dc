"""A settings portal for tests: owns org.freedesktop.portal.Desktop on the session bus named by
DBUS_SESSION_BUS_ADDRESS and serves org.freedesktop.portal.Settings with one setting, the desktop's
colour scheme (org.freedesktop.appearance color-scheme), as GNOME's and KDE's portals do.

Usage: settings_portal.py SCHEME   (0 no preference, 1 prefer dark, 2 prefer light)
Each line "set N" on standard input changes the scheme as the user does in the desktop's settings:
the portal then emits SettingChanged. Each is answered with "done" on stdout.
"""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

from command_loop import serve_commands

NAME = "org.freedesktop.portal.Desktop"
SETTINGS = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme

    def _value(self):
        return dbus.UInt32(self.scheme, variant_level=1)

    def _unknown(self, namespace, key):
        return dbus.exceptions.DBusException(f"Requested setting {namespace} {key} not found",
                                             name="org.freedesktop.portal.Error.NotFound")

    # Version 1's Read wraps the value in one more variant than ReadOne does.
    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if (namespace, key) != (NAMESPACE, KEY):
            raise self._unknown(namespace, key)
        return dbus.UInt32(self.scheme, variant_level=2)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, namespace, key):
        if (namespace, key) != (NAMESPACE, KEY):
            raise self._unknown(namespace, key)
        return self._value()

    @dbus.service.method(SETTINGS, in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, namespaces):
        return {NAMESPACE: {KEY: self._value()}}

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    def command(self, line):
        verb, _, argument = line.strip().partition(" ")
        if verb == "set":
            self.scheme = int(argument)
            self.SettingChanged(NAMESPACE, KEY, self._value())
        print("done", flush=True)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    serve_commands(Settings(bus, int(sys.argv[1])))
    del name


if __name__ == "__main__":
    main()
