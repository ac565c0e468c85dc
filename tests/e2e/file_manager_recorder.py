"""A file manager for tests: owns org.freedesktop.FileManager1 on the session bus named by
DBUS_SESSION_BUS_ADDRESS and appends every URI it is asked to show to a file, one a line.

Usage: file_manager_recorder.py RECORD_FILE
"""

import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    def __init__(self, bus, record_file):
        super().__init__(bus, "/org/freedesktop/FileManager1")
        self.record_file = record_file

    def _record(self, uris):
        with open(self.record_file, "a", encoding="utf-8") as f:
            f.writelines(f"{uri}\n" for uri in uris)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup_id):
        self._record(str(u) for u in uris)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup_id):
        self._record(f"folder {u}" for u in uris)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    FileManager(bus, sys.argv[1])
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    main()
