#!/usr/bin/python3
"""Another X client that drags data onto a window and drops it, as a browser does when the user
drags a link out of a page: the XDND protocol (version 5) spoken on the X server, the data served
from the XdndSelection on request, as any drag source serves it.

Usage: drag_source.py WINDOW X Y OFFERS_JSON
  WINDOW   the target's X window (the one that carries XdndAware)
  X Y      where in that window it is dropped
  OFFERS   {"mime type": "text", ...}; text/x-moz-url is sent in UTF-16 as Firefox sends it

It hovers over the point for a while (a person's drag takes that long), drops if the target accepted
the drag and leaves otherwise, and prints one JSON line: {"accepted": bool, "finished": bool,
"success": bool, "served": [mime types the target read]}."""

import json
import sys
import time

from Xlib import X, Xatom, display, protocol

HOVER = 1.0  # seconds over the target before the drop
PATIENCE = 20.0  # for the target's answers


def encode(mime, text):
    return text.encode("utf-16-le") if mime == "text/x-moz-url" else text.encode("utf-8")


def main():
    target_id, x, y = int(sys.argv[1], 0), int(sys.argv[2]), int(sys.argv[3])
    offers = json.loads(sys.argv[4])
    d = display.Display()
    root = d.screen().root
    atom = d.intern_atom
    source = root.create_window(-10, -10, 1, 1, 0, d.screen().root_depth, X.InputOutput,
                                event_mask=X.PropertyChangeMask)
    # A server time for the selection and the messages: the time of a change to our own window.
    source.change_property(atom("WM_NAME"), Xatom.STRING, 8, b"drag source")
    while True:
        event = d.next_event()
        if event.type == X.PropertyNotify:
            now = event.time
            break
    selection = atom("XdndSelection")
    source.set_selection_owner(selection, now)
    types = {atom(mime): mime for mime in offers}
    target = d.create_resource_object("window", target_id)
    position = root.translate_coords(target, x, y)
    result = {"accepted": False, "finished": False, "success": False, "served": []}

    def send(name, data):
        event = protocol.event.ClientMessage(window=target, client_type=atom(name), data=(32, data + [0] * (5 - len(data))))
        target.send_event(event, event_mask=X.NoEventMask)
        d.flush()

    def serve(request):
        prop = request.property or request.target
        if request.target == atom("TARGETS"):
            request.requestor.change_property(prop, Xatom.ATOM, 32, list(types) + [atom("TARGETS")])
        elif request.target in types:
            mime = types[request.target]
            request.requestor.change_property(prop, request.target, 8, encode(mime, offers[mime]))
            result["served"].append(mime)
        else:
            prop = X.NONE
        notify = protocol.event.SelectionNotify(time=request.time, requestor=request.requestor,
                                                selection=request.selection, target=request.target, property=prop)
        request.requestor.send_event(notify, event_mask=X.NoEventMask)
        d.flush()

    def wait_for(message, until):
        """Serves the target's reads until `message` comes (its data) or `until` passes (None)."""
        while time.monotonic() < until:
            while d.pending_events():
                event = d.next_event()
                if event.type == X.SelectionRequest:
                    serve(event)
                elif event.type == X.ClientMessage and event.client_type == atom(message):
                    return event.data[1]
            time.sleep(0.01)
        return None

    atoms = list(types)
    if len(atoms) > 3:
        source.change_property(atom("XdndTypeList"), Xatom.ATOM, 32, atoms)
    send("XdndEnter", [source.id, (5 << 24) | (1 if len(atoms) > 3 else 0), *(atoms[:3] + [0] * (3 - len(atoms[:3])))])
    hover_until = time.monotonic() + HOVER
    while True:
        send("XdndPosition", [source.id, 0, (position.x << 16) | position.y, now, atom("XdndActionCopy")])
        status = wait_for("XdndStatus", time.monotonic() + PATIENCE)
        if status is None:
            break
        result["accepted"] = bool(status[1] & 1)
        if time.monotonic() >= hover_until:
            break
        wait_for("none", time.monotonic() + 0.1)
    if not result["accepted"]:
        send("XdndLeave", [source.id])
    else:
        send("XdndDrop", [source.id, 0, now])
        finished = wait_for("XdndFinished", time.monotonic() + PATIENCE)
        if finished is not None:
            result["finished"] = True
            result["success"] = bool(finished[1] & 1)
        # A target may read the data once more after it said it finished (none does here).
        wait_for("none", time.monotonic() + 0.2)
    print(json.dumps(result), flush=True)
    d.close()


if __name__ == "__main__":
    main()
