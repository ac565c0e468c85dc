"""The demo calendar service: a small hosted calendar that speaks what the Tidewell shell expects.

It serves a month view with a few events, an event page, a header that says who is signed in, the
desktop sign-in pages, invites and an export to download, an outside link, a mail link and a
widget from another site; and the notification event stream, authenticated with the session cookie.

Every visitor gets a guest session at once, so notifications work from the first minute; "Sign in
with Google" replaces it with Ada's session through the desktop sign-in. Ending a session (signing
in over a guest session, or signing out) closes the event streams of the session that ended, as a
service that revokes a session does: the shell then reconnects with the cookies it holds now.

It listens on 127.0.0.1:443 in the demo's network namespace, where the service host and the
widget's host resolve to 127.0.0.1 and the certificate (which names both) is trusted.

Run alone: service.py --host HOST --certs DIR [--tour]
"""

import datetime
import html
import json
import queue
import re
import secrets
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlsplit

# The widget's site, listed in the demo's build as a frame origin; a frame of any other site (like
# UNLISTED_HOST's) stays empty.
WIDGET_HOST = "weather.test"
UNLISTED_HOST = "elsewhere.test"
COOKIE = "tidewell_session"
STREAM_PATH = "/api/v1/notifications/stream"
ADA = {"name": "Ada Lovelace", "email": "ada@example.com"}
# The first stream of the service's life gets a reminder for the next event this long after it
# connects: long enough for the window to have drawn, short enough to see in the first minute.
FIRST_REMINDER_DELAY = 4.0
REMIND_DELAY = 5.0
# A quiet stream gets a comment this often, so that proxies and the client's read timeout see it live.
KEEP_ALIVE = 25.0
# A one-time sign-in code is good for this long, as a short-lived code at a real service.
CODE_LIFETIME = 300.0
OUTSIDE_URL = "https://en.wikipedia.org/wiki/Tide"
MAIL_URL = "mailto:crew@example.com?subject=Harbour%20walk"


def _events(today):
    """The demo calendar: a few events around today, so the month view always has some."""
    day = datetime.timedelta(days=1)
    rows = [
        ("standup", "Team stand-up", today, "09:30", "10:00", "Room Ebb",
         "Fifteen minutes: what moved yesterday, what moves today."),
        ("harbour-walk", "Harbour walk", today + day, "14:00", "15:00", "North pier",
         "Low tide at 14:20: the walk to the lighthouse is dry for an hour."),
        ("design-review", "Design review", today + 3 * day, "11:00", "12:00", "Room Flood",
         "The new week view: bring sketches."),
        ("planning", "Quarterly planning", today - 2 * day, "10:00", "12:30", "Room Spring",
         "Goals for next quarter."),
        ("lunch-grace", "Lunch with Grace", today + 8 * day, "12:30", "13:30", "Quayside café",
         "Compilers, and the best chowder in town."),
    ]
    return [dict(zip(("id", "title", "date", "start", "end", "where", "notes"), r)) for r in rows]


STYLE = """
*{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans",sans-serif;background:#f4f8fb;color:#123;font-size:14px}
header{display:flex;align-items:center;gap:16px;padding:10px 20px;background:#0a5b8c;color:#fff}
header .logo{font-weight:bold;font-size:20px;letter-spacing:.5px}
header .who{margin-left:auto;display:flex;align-items:center;gap:12px}
header a{color:#fff}
.avatar{display:inline-flex;width:28px;height:28px;border-radius:50%;background:#f0b429;color:#123;
  align-items:center;justify-content:center;font-weight:bold}
main{display:flex;gap:20px;padding:16px 20px}
.month{flex:1 1 auto}
.month h1{margin:0 0 10px;font-size:22px;color:#0a5b8c}
.grid{display:grid;grid-template-columns:repeat(7,1fr);gap:4px}
.grid .dow{font-size:12px;color:#567;text-align:center}
.cell{background:#fff;border:1px solid #d5e2ec;border-radius:4px;height:86px;padding:4px;overflow:hidden}
.cell.out{background:#eef3f7;color:#9ab}
.cell.today{border:2px solid #0a5b8c}
.cell .n{font-size:12px;color:#567}
.ev{display:block;margin-top:3px;padding:2px 4px;border-radius:3px;background:#d9ecf7;color:#0a3d5e;
  font-size:12px;text-decoration:none;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
aside{flex:0 0 380px;background:#fff;border:1px solid #d5e2ec;border-radius:6px;padding:12px 14px}
aside h2{margin:0 0 6px;font-size:16px;color:#0a5b8c}
aside h3{margin:10px 0 4px;font-size:13px;text-transform:uppercase;letter-spacing:.6px;color:#567}
.try{display:flex;flex-direction:column;gap:1px;margin:5px 0}
.try .hint{font-size:12px;color:#567}
.btn{display:inline-block;width:max-content;padding:4px 10px;border-radius:4px;border:1px solid #0a5b8c;
  background:#0a5b8c;color:#fff;font:inherit;text-decoration:none;cursor:pointer}
.btn.light{background:#fff;color:#0a5b8c}
iframe{width:100%;height:60px;border:1px solid #d5e2ec;border-radius:4px}
.event{max-width:640px;margin:24px auto;background:#fff;border:1px solid #d5e2ec;border-radius:6px;padding:18px 24px}
.event h1{margin:0 0 6px;color:#0a5b8c}
.card{max-width:520px;margin:60px auto;background:#fff;border:1px solid #d5e2ec;border-radius:8px;padding:24px 30px}
.status{font-size:12px;color:#567;min-height:1em}
"""

# With --tour the pages report where their controls are, so the tour can click them as a user
# would; the widget does the same on its own host.
LAYOUT_SCRIPT = """<script>
function tidewellLayout() {
  const rects = {};
  for (const el of document.querySelectorAll('[id]')) {
    const r = el.getBoundingClientRect();
    rects[el.id] = [r.left, r.top, r.width, r.height];
  }
  fetch('/demo/layout', {method: 'POST', headers: {'Content-Type': 'application/json'},
    body: JSON.stringify({path: location.pathname + location.search, rects: rects,
                          width: innerWidth, height: innerHeight, state: Object.assign({}, document.body.dataset)})});
}
addEventListener('load', () => setTimeout(tidewellLayout, 50));
addEventListener('resize', tidewellLayout);
</script>"""


def _page(title, body, tour, state=""):
    return ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\">"
            f"<title>{html.escape(title)}</title><style>{STYLE}</style>"
            f"{LAYOUT_SCRIPT if tour else ''}</head><body {state}>{body}</body></html>")


class Session:
    def __init__(self, user=None):
        self.token = secrets.token_urlsafe(18)
        self.user = user
        self.streams = set()  # a queue per open event stream of this session


class Reply:
    def __init__(self, status=200, body="", content_type="text/html; charset=utf-8", headers=None, stream=None):
        self.status = status
        self.body = body.encode() if isinstance(body, str) else body
        self.headers = dict(headers or {})
        if content_type:
            self.headers["Content-Type"] = content_type
        self.stream = stream


# How long a session cookie is kept: a sign-in survives a restart of the shell, as the hosted
# service's does.
SESSION_MAX_AGE = 30 * 24 * 3600


class _Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that goes away mid-request or mid-stream (the shell closing its window, a
        # connection cut without TLS's close notice) is an ordinary end, not the service's fault:
        # no trace-back in the demo's terminal.
        if isinstance(sys.exc_info()[1], (ssl.SSLEOFError, ssl.SSLZeroReturnError, ConnectionError)):
            return
        super().handle_error(request, client_address)


class CalendarService:
    def __init__(self, host, certs, address="127.0.0.1", port=443, tour=False, today=None):
        self.host = host
        self.origin = f"https://{host}"
        self.tour = tour
        self.today = today or datetime.date.today()
        self.events = _events(self.today)
        self._lock = threading.Condition()
        self.sessions = {}
        self.flows = {}  # desktop sign-in flow id -> session token that started it
        self.codes = {}  # one-time code -> (flow id, user, expiry)
        self.first_reminder_sent = False
        # What the pages and the streams did, for the tour and for anyone watching the output.
        self.layouts = {}
        self.log = []
        self._context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self._context.load_cert_chain(f"{certs}/server.pem", f"{certs}/server.key")
        self._server = _Server((address, port), _handler_class_for(self))
        self._server.daemon_threads = True
        self._server.socket = self._context.wrap_socket(self._server.socket, server_side=True)

    # --- running -----------------------------------------------------------------------------

    def start(self):
        threading.Thread(target=self._server.serve_forever, name="service", daemon=True).start()
        return self

    def stop(self):
        with self._lock:
            for session in self.sessions.values():
                for stream in session.streams:
                    stream.put(None)
        self._server.shutdown()
        self._server.server_close()

    def record(self, what, **details):
        with self._lock:
            self.log.append({"what": what, "time": time.monotonic(), **details})
            self._lock.notify_all()

    def wait(self, predicate, timeout):
        """Waits until predicate() is true under the service's lock; returns its value or None."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                value = predicate()
                if value:
                    return value
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self._lock.wait(remaining)

    # --- sessions and notifications ------------------------------------------------------------

    def _session_of(self, request):
        match = re.search(rf"(?:^|;\s*){COOKIE}=([^;]*)", request.headers.get("Cookie", ""))
        return self.sessions.get(match.group(1)) if match else None

    def _new_session(self, user=None):
        session = Session(user)
        with self._lock:
            self.sessions[session.token] = session
        return session

    def _end_session(self, session):
        with self._lock:
            self.sessions.pop(session.token, None)
            streams = list(session.streams)
            session.streams.clear()
        for stream in streams:
            stream.put(None)

    def notify(self, token, title, body):
        """Sends a notification event on every open stream of the session `token`, if it still
        exists; returns how many streams it went to."""
        data = json.dumps({"title": title, "body": body})
        with self._lock:
            session = self.sessions.get(token)
            streams = list(session.streams) if session else []
        for stream in streams:
            stream.put(f"event: notification\ndata: {data}\n\n".encode())
        self.record("notification sent", title=title, body=body, streams=len(streams))
        return len(streams)

    def notify_later(self, token, delay, title, body):
        timer = threading.Timer(delay, self.notify, (token, title, body))
        timer.daemon = True
        timer.start()

    def next_event(self):
        now = datetime.datetime.now()
        upcoming = [e for e in self.events
                    if datetime.datetime.combine(e["date"], datetime.time.fromisoformat(e["start"])) > now]
        return upcoming[0] if upcoming else self.events[0]

    # --- pages ---------------------------------------------------------------------------------

    def _header(self, session):
        if session and session.user:
            who = (f"<span class=\"avatar\">{html.escape(session.user['name'][0])}</span>"
                   f"<span id=\"signed-in-as\">Signed in as <b>{html.escape(session.user['name'])}</b></span>"
                   "<a id=\"sign-out\" href=\"/sign-out\">Sign out</a>")
        else:
            who = ("<span id=\"guest\">Browsing as a guest</span>"
                   "<a id=\"sign-in-header\" class=\"btn light\" href=\"/oauth/google?next=%2Fcalendar\">"
                   "Sign in with Google</a>")
        return (f"<header><span class=\"logo\">≋ Tidewell</span><a href=\"/calendar\">Calendar</a>"
                f"<span class=\"who\">{who}</span></header>")

    def _state(self, session):
        user = session.user["name"] if session and session.user else ""
        return f"data-signed-in=\"{'yes' if user else 'no'}\" data-user=\"{html.escape(user)}\""

    def _try_panel(self, session, standup):
        signed_in = bool(session and session.user)
        if signed_in:
            sign = ("<a id=\"sign-out-try\" class=\"btn light\" href=\"/sign-out\">Sign out</a>"
                    "<span class=\"hint\">Ends the session: its event stream closes and its reminders stop.</span>")
        else:
            sign = ("<a id=\"sign-in\" class=\"btn\" href=\"/oauth/google?next=%2Fcalendar\">Sign in with Google</a>"
                    "<span class=\"hint\">Runs in your browser; a tidewell:// link brings you back signed in.</span>")
        return f"""<aside>
<h2>Try it</h2>
<h3>Notifications</h3>
<div class="try"><button id="remind" class="btn" onclick="remind()">Remind me in 5 seconds</button>
<span class="hint">The service sends it on this window's event stream; your desktop shows it.</span>
<span class="hint">A reminder for the next event also arrives by itself just after start.</span>
<span id="remind-status" class="status"></span></div>
<h3>Sign-in</h3>
<div class="try">{sign}</div>
<h3>Downloads</h3>
<div class="try"><a id="ics" class="btn" href="/events/{standup['id']}/invite.ics">Add to my calendar (.ics)</a>
<span class="hint">Saved in Downloads/Tidewell demo and opened in your calendar app; twice gives “ (1)”.</span></div>
<div class="try"><a id="export" class="btn light" href="#" download="tidewell-{self.today:%Y-%m}.csv">Export this month (.csv)</a>
<span class="hint">Built by the page itself, so it is saved and shown in the file manager, not opened.</span></div>
<h3>Links and frames</h3>
<div class="try"><a id="outside" href="{OUTSIDE_URL}">Read about tides (another site)</a>
<span class="hint">Another site opens in your browser; this window stays on the calendar.</span></div>
<div class="try"><a id="mail" href="{MAIL_URL}">Email the crew</a>
<span class="hint">Opens your mail app with the address filled in.</span></div>
<div class="try"><iframe id="widget" src="https://{WIDGET_HOST}/widget" title="Harbour weather"></iframe>
<span class="hint">A widget from a site this build lists: it loads in its frame, but its “Full forecast” cannot take over this window.</span></div>
<div class="try"><iframe id="unlisted" src="https://{UNLISTED_HOST}/widget" title="A site the build does not list"
 style="height:40px"></iframe>
<span class="hint">A frame from a site the build does not list stays empty: nothing of it is fetched.</span></div>
</aside>
<script>
function remind() {{
  document.getElementById('remind-status').textContent = 'Asked the service…';
  fetch('/api/v1/reminders', {{method: 'POST'}}).then(r => r.json()).then(j => {{
    document.getElementById('remind-status').textContent = j.message;
  }});
}}
const rows = {json.dumps([[e["date"].isoformat(), e["start"], e["end"], e["title"], e["where"]] for e in self.events])};
const csv = 'date,start,end,title,where\\n' + rows.map(r => r.map(v => '"' + v.replace(/"/g, '""') + '"').join(',')).join('\\n') + '\\n';
document.getElementById('export').href = 'data:text/csv;charset=utf-8,' + encodeURIComponent(csv);
</script>"""

    def calendar_page(self, session):
        first = self.today.replace(day=1)
        start = first - datetime.timedelta(days=first.weekday())
        by_day = {}
        for e in self.events:
            by_day.setdefault(e["date"], []).append(e)
        cells = []
        day = start
        while day < first or day.month == first.month or day.weekday() != 0:
            classes = "cell" + (" out" if day.month != first.month else "") + (" today" if day == self.today else "")
            events = "".join(f"<a id=\"event-{e['id']}\" class=\"ev\" href=\"/events/{e['id']}\">{e['start']} "
                             f"{html.escape(e['title'])}</a>" for e in by_day.get(day, []))
            cells.append(f"<div class=\"{classes}\"><span class=\"n\">{day.day}</span>{events}</div>")
            day += datetime.timedelta(days=1)
        dows = "".join(f"<div class=\"dow\">{d}</div>" for d in ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"))
        month = (f"<section class=\"month\"><h1>{first:%B %Y}</h1>"
                 f"<div class=\"grid\">{dows}{''.join(cells)}</div></section>")
        body = self._header(session) + f"<main>{month}{self._try_panel(session, self.events[0])}</main>"
        return _page(f"{first:%B %Y} · Tidewell", body, self.tour, self._state(session))

    def event_page(self, session, event):
        when = f"{event['date']:%A %d %B %Y}, {event['start']}–{event['end']}"
        body = self._header(session) + f"""<div class="event">
<h1 id="event-title">{html.escape(event['title'])}</h1>
<p>{html.escape(when)} · {html.escape(event['where'])}</p>
<p>{html.escape(event['notes'])}</p>
<p><a id="ics" class="btn" href="/events/{event['id']}/invite.ics">Add to my calendar (.ics)</a>
<span class="hint"> Saved in Downloads/Tidewell demo and opened in your calendar app.</span></p>
<p><a id="back" href="/calendar">← Back to the month</a></p></div>"""
        return _page(f"{event['title']} · Tidewell", body, self.tour, self._state(session))

    def invite(self, event):
        stamp = datetime.datetime.now(datetime.timezone.utc).strftime("%Y%m%dT%H%M%SZ")
        day = event["date"].strftime("%Y%m%d")
        lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Tidewell//Demo//EN", "METHOD:PUBLISH",
                 "BEGIN:VEVENT", f"UID:{event['id']}-{day}@tidewell.test", f"DTSTAMP:{stamp}",
                 f"DTSTART:{day}T{event['start'].replace(':', '')}00",
                 f"DTEND:{day}T{event['end'].replace(':', '')}00",
                 f"SUMMARY:{event['title']}", f"LOCATION:{event['where']}", f"DESCRIPTION:{event['notes']}",
                 "END:VEVENT", "END:VCALENDAR", ""]
        name = re.sub(r"[^a-z0-9]+", "-", event["title"].lower()).strip("-") + ".ics"
        return Reply(200, "\r\n".join(lines), "text/calendar; charset=utf-8",
                     {"Content-Disposition": f"attachment; filename=\"{name}\""})

    def card(self, session, title, inner, tour_state=""):
        return _page(title, self._header(session) + f"<div class=\"card\">{inner}</div>", self.tour,
                     tour_state or self._state(session))

    # --- routes --------------------------------------------------------------------------------

    def route(self, request):
        url = urlsplit(request.path)
        query = {k: v[0] for k, v in parse_qs(url.query, keep_blank_values=True).items()}
        host = request.headers.get("Host", "").split(":")[0]
        if url.path == "/demo/layout" and request.command == "POST" and self.tour:
            report = json.loads(request.body or b"{}")
            report["host"] = host
            report["received"] = time.monotonic()
            with self._lock:
                self.layouts[(host, report.get("path", "").split("?")[0])] = report
                self.log.append({"what": "layout", "host": host, "path": report.get("path"), "time": time.monotonic()})
                self._lock.notify_all()
            return Reply(204, content_type=None)
        if url.path == "/favicon.ico":
            return Reply(204, content_type=None)
        if host == WIDGET_HOST:
            return self.widget_route(url.path)
        if host == UNLISTED_HOST:
            self.record("unlisted", path=url.path)
            return Reply(200, _page("Unlisted", "<p>an unlisted site</p>", False))

        session = self._session_of(request)
        set_cookie = None
        if session is None and (url.path in ("/", "/calendar") or url.path.startswith("/events/")):
            # Every visitor gets a guest session at once.
            session = self._new_session()
            set_cookie = f"{COOKIE}={session.token}; Path=/; Max-Age={SESSION_MAX_AGE}; Secure; HttpOnly; SameSite=Lax"
        reply = self._route(request, url.path, query, session)
        if set_cookie and "Set-Cookie" not in reply.headers:
            reply.headers["Set-Cookie"] = set_cookie
        return reply

    def _route(self, request, path, query, session):
        if path == "/":
            return Reply(303, headers={"Location": "/calendar"}, content_type=None)
        if path == "/calendar":
            self.record("page", path=path, user=session.user["name"] if session.user else None)
            return Reply(200, self.calendar_page(session))
        if path.startswith("/events/"):
            parts = path.split("/")
            event = next((e for e in self.events if e["id"] == parts[2]), None)
            if event is None:
                return Reply(404, self.card(session, "Not found", "<h1>No such event</h1><a href=\"/calendar\">Back</a>"))
            if len(parts) == 4 and parts[3] == "invite.ics":
                self.record("download", path=path)
                return self.invite(event)
            return Reply(200, self.event_page(session, event))
        if path == STREAM_PATH:
            return self.stream(session)
        if path == "/api/v1/reminders" and request.command == "POST":
            if session is None:
                return Reply(401, json.dumps({"message": "Not signed in."}), "application/json")
            event = self.next_event()
            self.notify_later(session.token, REMIND_DELAY, f"Reminder: {event['title']}",
                              f"{event['date']:%a %d %b} at {event['start']} · {event['where']}")
            self.record("reminder asked")
            message = "The service will send it on your event stream in 5 seconds."
            return Reply(200, json.dumps({"message": message}), "application/json")
        if path.startswith("/oauth/google"):
            # The web sign-in. The desktop shell never loads it: it goes to the prepare page instead.
            return Reply(200, self.card(session, "Sign in", "<h1>Sign in with Google</h1>"
                                        "<p>This demo signs in through the desktop sign-in only.</p>"))
        if path == "/auth/desktop/prepare":
            return self.prepare(session, query)
        if path == "/auth/desktop/start":
            return self.desktop_start(query)
        if path == "/auth/google/callback":
            return self.google_callback(query)
        if path == "/auth/desktop/claim":
            return self.claim(session, query)
        if path == "/sign-out":
            if session:
                self._end_session(session)
            self.record("signed out")
            return Reply(303, headers={"Location": "/calendar",
                                       "Set-Cookie": f"{COOKIE}=; Path=/; Max-Age=0; Secure; HttpOnly"},
                         content_type=None)
        return Reply(404, self.card(session, "Not found", "<h1>Not found</h1><a href=\"/calendar\">Back</a>"))

    def stream(self, session):
        if session is None:
            self.record("stream refused")
            return Reply(401, "sign in first", "text/plain")
        q = queue.Queue()
        q.put(b": connected\n\n")
        with self._lock:
            session.streams.add(q)
            first = not self.first_reminder_sent
            self.first_reminder_sent = True
        self.record("stream opened", user=session.user["name"] if session.user else None)
        if first:
            event = self.next_event()
            self.notify_later(session.token, FIRST_REMINDER_DELAY, f"Coming up: {event['title']}",
                              f"{event['date']:%a %d %b} at {event['start']} · {event['where']}")
        return Reply(200, content_type="text/event-stream", stream=q, headers={"Cache-Control": "no-store"})

    def prepare(self, session, query):
        flow = secrets.token_urlsafe(12)
        with self._lock:
            self.flows[flow] = session.token if session else None
        start = f"/auth/desktop/start?flow={flow}"
        self.record("sign-in prepared")
        inner = f"""<h1>Continue in your browser</h1>
<p>Tidewell opened your web browser to sign in with Google. When you are done there, it brings you
back here, signed in.</p>
<p><a id="open-browser" class="btn light" href="{start}">Open the browser again</a></p>
<script>setTimeout(() => {{ location.href = '{start}'; }}, 600);</script>"""
        return Reply(200, self.card(session, "Continue in your browser · Tidewell", inner))

    def desktop_start(self, query):
        # Shown in the system browser: the account chooser of the identity provider, played here by
        # the service itself.
        flow = query.get("flow", "")
        inner = f"""<h1>Sign in with Google</h1><p>Choose an account to continue to Tidewell</p>
<p><a id="account" class="btn" href="/auth/google/callback?flow={quote(flow)}&amp;account=ada">
{html.escape(ADA['name'])} · {html.escape(ADA['email'])}</a></p>"""
        return Reply(200, _page("Sign in · Google (demo)", f"<div class=\"card\">{inner}</div>", False))

    def google_callback(self, query):
        flow = query.get("flow", "")
        with self._lock:
            known = flow in self.flows
            code = secrets.token_hex(12)
            if known:
                self.codes[code] = (flow, dict(ADA), time.monotonic() + CODE_LIFETIME)
        if not known:
            return Reply(400, _page("Sign-in", "<div class=\"card\"><h1>This sign-in has expired</h1>"
                                    "<p>Start it again from Tidewell.</p></div>", False))
        link = f"tidewell://auth?code={code}"
        self.record("code issued")
        inner = f"""<h1>You are signed in</h1><p>Returning to Tidewell…</p>
<p><a id="return-to-app" class="btn" href="{link}">Open Tidewell</a></p>
<script>location.href = '{link}';</script>"""
        return Reply(200, _page("Signed in · Google (demo)", f"<div class=\"card\">{inner}</div>", False))

    def claim(self, session, query):
        code = query.get("code", "")
        with self._lock:
            flow, user, expiry = self.codes.pop(code, (None, None, 0))
            old_token = self.flows.pop(flow, None) if flow else None
        if user is None or expiry < time.monotonic():
            self.record("claim refused")
            return Reply(400, self.card(session, "Sign-in failed", "<h1>This sign-in link was already used or has "
                                        "expired</h1><p><a href=\"/calendar\">Back to the calendar</a></p>"))
        with self._lock:
            old = self.sessions.get(old_token) if old_token else None
        if old is not None:
            self._end_session(old)
        if session is not None and session is not old:
            self._end_session(session)
        new = self._new_session(user)
        self.record("signed in", user=user["name"])
        return Reply(303, headers={"Location": "/calendar",
                                   "Set-Cookie": f"{COOKIE}={new.token}; Path=/; Max-Age={SESSION_MAX_AGE}; Secure; HttpOnly; SameSite=Lax"},
                     content_type=None)

    def widget_route(self, path):
        self.record("widget", path=path)
        if path == "/widget":
            body = """<div style="display:flex;align-items:center;gap:10px;padding:0 10px;font-size:12px;
background:#fff7e6;height:100vh;overflow:hidden">
<span style="font-size:22px">☀</span><span><b>Harbour weather</b> from weather.test<br>
High tide 14:12 · 2.4 m · light wind</span>
<a id="forecast" target="_top" href="https://weather.test/forecast"
 style="margin-left:auto;color:#8a4b00;white-space:nowrap">Full forecast</a></div>"""
            return Reply(200, _page("Harbour weather", body, self.tour).replace("<body ", "<body style=\"margin:0\" "))
        return Reply(200, _page("Forecast", "<h1>The full forecast (another site)</h1>", False))


def _handler_class_for(service):
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _handle(self):
            length = int(self.headers.get("Content-Length") or 0)
            self.body = self.rfile.read(length) if length else b""
            try:
                reply = service.route(self)
            except Exception as e:  # a page that fails is a 500, not a dead connection
                reply = Reply(500, f"error: {e}", "text/plain")
            self.send_response(reply.status)
            for name, value in reply.headers.items():
                self.send_header(name, value)
            if reply.stream is not None:
                self.send_header("Connection", "close")
                self.end_headers()
                self.close_connection = True
                self._pump(reply.stream)
                return
            self.send_header("Cache-Control", "no-store")
            self.send_header("Content-Length", str(len(reply.body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(reply.body)

        def _pump(self, stream):
            try:
                while True:
                    try:
                        chunk = stream.get(timeout=KEEP_ALIVE)
                    except queue.Empty:
                        chunk = b": still here\n\n"
                    if chunk is None:
                        return
                    self.wfile.write(chunk)
                    self.wfile.flush()
            except OSError:
                pass
            finally:
                with service._lock:
                    for session in service.sessions.values():
                        session.streams.discard(stream)

        do_GET = do_POST = do_HEAD = _handle

    return Handler



def main():
    import argparse
    parser = argparse.ArgumentParser(description="Serve the Tidewell demo calendar until interrupted.")
    parser.add_argument("--host", required=True)
    parser.add_argument("--certs", required=True)
    parser.add_argument("--ready-file", help="written once the service listens")
    args = parser.parse_args()
    service = CalendarService(args.host, args.certs).start()
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write("ready\n")
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        service.stop()


if __name__ == "__main__":
    main()
