"""The applications the demo registers, in its own XDG folders only, as the desktop's default
browser, mail app and calendar app. The shell hands them what it opens externally.

The demo's service lives in a private network namespace that the user's own browser cannot reach,
so the browser here plays the browser's part of the desktop sign-in itself: it loads the desktop
start page from the service, chooses the account and opens the tidewell:// link the service hands
back, as a browser asks the desktop to. Every other address is only written down: the demo runs
offline.

Usage: apps.py ROLE RECORD_FILE TARGET
ROLE is browser, mail or calendar; TARGET the URL or file. Each launch appends a JSON line to
RECORD_FILE. With a display, and TIDEWELL_DEMO_TOUR unset, it shows a small window saying what a
real application would do now, and the browser waits for a click on the account.
"""

import datetime
import json
import os
import re
import subprocess
import sys
import time
import urllib.request
from urllib.parse import parse_qs, unquote, urljoin, urlsplit

NAMES = {"browser": "Web browser", "mail": "Mail", "calendar": "Calendar"}


def record(record_file, entry):
    entry["time"] = time.time()
    with open(record_file, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def fetch(url):
    # The service's certificate is trusted by the system store inside the demo's namespace.
    with urllib.request.urlopen(url, timeout=20) as response:
        return response.read().decode("utf-8", "replace")


def link(page, element_id):
    match = re.search(rf'<a id="{element_id}"[^>]*href="([^"]+)"', page)
    return match.group(1).replace("&amp;", "&") if match else None


def sign_in(start_url):
    """The browser's part of the desktop sign-in: the account chooser, then the service's page that
    hands back the tidewell:// link. Returns (account text, link)."""
    chooser = fetch(start_url)
    account = link(chooser, "account")
    if not account:
        raise RuntimeError("the sign-in page offered no account")
    name = re.search(r'<a id="account"[^>]*>\s*([^<]+?)\s*</a>', chooser, re.S).group(1)
    done = fetch(urljoin(start_url, account))
    back = link(done, "return-to-app")
    if not back or not back.startswith("tidewell:"):
        raise RuntimeError("the sign-in did not hand back a tidewell:// link")
    return name, back


def describe(role, target):
    if role == "calendar":
        path = unquote(urlsplit(target).path) if target.startswith("file:") else target
        try:
            text = open(path, encoding="utf-8", errors="replace").read()
        except OSError:
            text = ""
        fields = dict(re.findall(r"^(SUMMARY|DTSTART|LOCATION):(.*?)\r?$", text, re.M))
        when = fields.get("DTSTART", "")
        try:
            when = datetime.datetime.strptime(when, "%Y%m%dT%H%M%S").strftime("%a %d %b %Y, %H:%M")
        except ValueError:
            pass
        return (f"Would add “{fields.get('SUMMARY', os.path.basename(path))}” ({when}, "
                f"{fields.get('LOCATION', '')}) to your calendar.\n{path}")
    if role == "mail":
        address = urlsplit(target)
        subject = parse_qs(address.query).get("subject", [""])[0]
        return f"Would start a new message to {unquote(address.path)}, subject “{subject}”."
    return f"Would open this page (the demo runs offline):\n{target}"


def window(role, target, on_account=None):
    """A small window saying what happened; with `on_account`, a sign-in button that calls it."""
    import gi
    gi.require_version("Gtk", "4.0")
    from gi.repository import GLib, Gtk
    if not Gtk.init_check():
        return False
    loop = GLib.MainLoop()
    win = Gtk.Window(title=f"{NAMES[role]} (Tidewell demo stand-in)", default_width=480)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=10, margin_top=16, margin_bottom=16,
                  margin_start=16, margin_end=16)
    heading = Gtk.Label(xalign=0)
    heading.set_markup(f"<b>{GLib.markup_escape_text(NAMES[role])}</b> — the demo's stand-in for yours")
    box.append(heading)
    if on_account:
        box.append(Gtk.Label(label="Sign in with Google (demo)\nChoose an account to continue to Tidewell",
                             xalign=0))
        button = Gtk.Button(label="Ada Lovelace · ada@example.com")

        def clicked(_):
            on_account()
            win.close()
        button.connect("clicked", clicked)
        box.append(button)
    else:
        box.append(Gtk.Label(label=describe(role, target), xalign=0, wrap=True))
        close = Gtk.Button(label="Close")
        close.connect("clicked", lambda _: win.close())
        box.append(close)
    win.set_child(box)
    win.connect("close-request", lambda _: loop.quit() or False)
    win.present()
    loop.run()
    return True


def main():
    role, record_file, target = sys.argv[1], sys.argv[2], sys.argv[3]
    interactive = bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")) \
        and not os.environ.get("TIDEWELL_DEMO_TOUR")
    url = urlsplit(target)
    if role == "browser" and url.path == "/auth/desktop/start":
        def finish():
            try:
                account, back = sign_in(target)
            except Exception as e:  # written down for the tour, shown by the window
                record(record_file, {"role": role, "target": target, "error": str(e)})
                return
            record(record_file, {"role": role, "target": target, "signed_in": account, "handed_back": back})
            # As a browser does with a link of a scheme that an application registered.
            subprocess.run(["gio", "open", back], check=False)
        if not (interactive and window(role, target, on_account=finish)):
            finish()
        return
    record(record_file, {"role": role, "target": target})
    if interactive:
        window(role, target)


if __name__ == "__main__":
    main()
