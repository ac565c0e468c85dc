"""The main loop of the tests' small D-Bus servers: each line on standard input is a command from
the test, handed to the server's own `command` method; "ready" on stdout says the server serves."""

import sys

from gi.repository import GLib


def serve_commands(server):
    """Runs the GLib main loop until standard input closes, handing each line to server.command."""

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            return False
        server.command(line)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    print("ready", flush=True)
    GLib.MainLoop().run()
