"""Downloads the service starts land in the user's Downloads folder under a free name, never over or
instead of another file; a complete document is opened, anything that might run is only shown in the
file manager, and a download that did not complete leaves nothing behind."""

import io
import json
import os
import queue
import subprocess
import tarfile
import threading
import time
from pathlib import Path
from urllib.parse import quote, unquote, urlsplit

import pytest

from conftest import Recorder
from standin import RESET, Response
from test_frames import FULL, LISTED
from test_navigation import click_page
from test_notifications import NotificationServer

HERE = os.path.dirname(os.path.abspath(__file__))

# Every type a download in these tests may have, so that whatever the shell opens is written down.
OPENABLE_TYPES = (
    "application/pdf", "application/x-compressed-tar", "application/gzip", "application/zip", "application/octet-stream",
    "text/plain", "text/x-readme", "application/x-shellscript", "application/x-executable", "inode/directory",
    "text/calendar", "application/x-ms-dos-executable", "application/x-java-archive",
    "application/vnd.debian.binary-package",
)

PDF = b"%PDF-1.4\n% report\n" + b"0123456789abcdef\n" * 256 + b"%%EOF\n"
# WebKit sniffs the first 512 bytes of a response before it decides to download it, so a body held
# back by the stand-in starts with more than that.
HEAD = 1024


def tar_gz():
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        info = tarfile.TarInfo("notes.txt")
        info.size = 5
        archive.addfile(info, io.BytesIO(b"notes"))
    return data.getvalue()


def attachment(body, filename, content_type="application/octet-stream"):
    return Response(200, body, {"Content-Disposition": f'attachment; filename="{filename}"'}, content_type=content_type)


def serve(standin, path, body, filename, content_type="application/octet-stream"):
    standin.routes[path] = lambda r: attachment(body, filename, content_type)


def start_page(standin, script):
    """The start page runs `script` on the user's first click in the window (the `launch` below
    clicks), as the shell opens only a download the user's own click or key started. `frame(href)`
    loads a URL in a new frame, so that several attachments can download at once (a second
    navigation of one frame would cancel the first before it became a download); `spaced(hrefs)`
    starts the first at once and each next one on the user's next click; `download(href, name)`
    clicks a link with a download attribute. It reports "ready" once its load has been reported."""
    standin.add_page("/calendar", f"""<script>
      function frame(href) {{
        const f = document.createElement('iframe');
        f.src = href;
        document.body.appendChild(f);
      }}
      let queued = [];
      function spaced(hrefs) {{
        queued = hrefs.slice(1);
        frame(hrefs[0]);
      }}
      function download(href, name) {{
        const a = document.createElement('a');
        a.href = href;
        a.download = name;
        document.body.appendChild(a);
        a.click();
      }}
      let started = false;
      addEventListener('click', e => {{
        if (!e.isTrusted) return;
        if (!started) {{
          started = true;
          {script}
        }} else if (queued.length) {{
          frame(queued.shift());
        }}
      }});
      tidewellLoaded.then(() => tidewellReport('ready'));
    </script>""")


@pytest.fixture
def launch(launch, standin):
    """Starts the shell; once a start page of `start_page` is ready, the user clicks in the window
    every 6 s until the test ends (downloads clicked this far apart open one after another: the
    shell opens at most one file by itself every 5 s)."""
    stop = threading.Event()
    clickers = []

    def click(shell):
        while True:  # a test with a page of its own gets no clicks
            if stop.is_set():
                return
            try:
                standin.wait_for_report(kind="ready", timeout=0.5)
                break
            except AssertionError:
                pass
        while not stop.is_set() and shell.process.poll() is None:
            try:
                click_page(shell)
            except (subprocess.CalledProcessError, AssertionError):
                return  # the window is gone
            stop.wait(6)

    def _launch(*args, **kwargs):
        shell = launch(*args, **kwargs)
        clicker = threading.Thread(target=click, args=(shell,))
        clicker.start()
        clickers.append(clicker)
        return shell

    yield _launch
    stop.set()
    for clicker in clickers:
        clicker.join()


class Gate:
    """An attachment answered only once the test opens the gate: a download that is sure to start
    after whatever the test waited for."""

    def __init__(self, body, filename, content_type):
        self.response = attachment(body, filename, content_type)
        self.event = threading.Event()

    def __call__(self, record):
        self.event.wait(30)
        return self.response

    def open(self):
        self.event.set()


def wait_until(what, predicate, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def listing(folder):
    return sorted(p.name for p in folder.iterdir())


class Opener(Recorder):
    """The default application for every type above: the paths it was asked to open, in order."""

    def paths(self):
        return [unquote(urlsplit(uri).path) for uri in self.opened()]

    def wait_for_paths(self, count, timeout=20.0):
        return wait_until(f"{count} opened files (have {self.paths()})", lambda: len(self.paths()) >= count
                          and self.paths(), timeout)


class FileManager:
    """A file manager on the test's session bus that writes down what it is asked to show."""

    def __init__(self, env, tmp_path):
        self.record = tmp_path / "file-manager.log"
        self.record.touch()
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(HERE, "file_manager_recorder.py"), str(self.record)],
            env={**env, "PYTHONDONTWRITEBYTECODE": "1"}, stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def shown(self):
        return [unquote(urlsplit(uri).path) for uri in self.record.read_text().splitlines() if uri]

    def wait_for_paths(self, count):
        return wait_until(f"{count} shown files (have {self.shown()})", lambda: len(self.shown()) >= count
                          and self.shown())

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def downloads(shell_env):
    """This test's own Downloads folder, configured as the XDG download directory."""
    folder = Path(shell_env["HOME"]) / "Downloads"
    folder.mkdir(parents=True)
    Path(shell_env["XDG_CONFIG_HOME"], "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="{folder}"\n')
    return folder


@pytest.fixture
def opener(shell_env, tmp_path):
    return Opener(shell_env, tmp_path, types=OPENABLE_TYPES, name="tidewell-test-opener")


@pytest.fixture
def file_manager(shell_env, tmp_path):
    manager = FileManager(shell_env, tmp_path)
    yield manager
    manager.stop()


def our_warnings(shell):
    """The shell's warnings but for the notifications it could not show: most of these tests run
    no notification server."""
    lines = [l.rstrip("\n").split("  WARN tidewell_desktop_lib: ", 1)[1] for l in shell.our_lines() if " WARN " in l]
    return [l for l in lines if not l.startswith("could not show a download notification")]


ZIP = b"PK\x05\x06" + b"\0" * 18  # an empty zip archive

SAVED_AND_OPENED = [
    ("an attachment the page navigates to", "location.href = '/files/report';", "report.pdf", PDF),
    # Named by WebKit from the URL and the type.
    ("an archive served inline, which the window cannot show", "location.href = '/files/export';", "export.zip", ZIP),
    ("a blob offered with a download attribute",
     "download(URL.createObjectURL(new Blob(['%PDF-1.4\\n% built by the page\\n'], {type: 'application/pdf'})),"
     " 'summary.pdf');", "summary.pdf", b"%PDF-1.4\n% built by the page\n"),
]


@pytest.mark.parametrize("name,script,saved_as,content", SAVED_AND_OPENED, ids=[c[0] for c in SAVED_AND_OPENED])
def test_a_download_is_saved_in_an_empty_folder_and_opened(launch, standin, downloads, opener, file_manager,
                                                           name, script, saved_as, content):
    serve(standin, "/files/report", PDF, "report.pdf", "application/pdf")
    standin.routes["/files/export"] = lambda r: Response(200, ZIP, content_type="application/zip")
    start_page(standin, script)
    launch()
    assert opener.wait_for_paths(1) == [str(downloads / saved_as)]
    assert listing(downloads) == [saved_as]
    assert (downloads / saved_as).read_bytes() == content
    assert file_manager.shown() == []


def test_a_data_url_offered_with_a_download_attribute_is_saved_and_shown(launch, standin, downloads, opener,
                                                                       file_manager):
    # A data: URL names no origin, so it might come from a frame of another site: it is only shown.
    start_page(standin, "download('data:application/pdf;base64,JVBERi0xLjQKJSBidWlsdCBieSB0aGUgcGFnZQo=', "
                        "'export.pdf');")
    launch()
    assert file_manager.wait_for_paths(1) == [str(downloads / "export.pdf")]
    assert (downloads / "export.pdf").read_bytes() == b"%PDF-1.4\n% built by the page\n"
    assert listing(downloads) == ["export.pdf"]
    assert opener.opened() == []


INVITE = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"


def test_a_download_no_click_started_is_shown_and_a_clicked_one_opened(launch, standin, downloads, opener,
                                                                      file_manager, build):
    # A listed frame (the list makes its pages the service's equals) downloads a service document at
    # load: saved and shown in the file manager, never handed to its application by the page.
    serve(standin, "/files/invite", INVITE, "invite.ics", "text/calendar")
    serve(standin, "/files/clicked", INVITE, "clicked.ics", "text/calendar")
    standin.add_page("/widget", f"<script>const f = document.createElement('iframe');"
                                f" f.src = 'https://{build['host']}/files/invite'; document.body.appendChild(f);</script>")
    standin.add_page("/calendar", f"<iframe src='https://{LISTED}/widget' style='width:10px;height:10px'></iframe>"
                                  f"<a href='/files/clicked' style='{FULL}'>Add to my calendar</a>")
    shell = launch()
    assert file_manager.wait_for_paths(1) == [str(downloads / "invite.ics")]
    assert (downloads / "invite.ics").read_bytes() == INVITE
    assert opener.opened() == []
    # The user's click on the page's link: opened as always (past the 5 s between files the shell
    # opens or shows by itself).
    time.sleep(6)
    click_page(shell)
    assert opener.wait_for_paths(1) == [str(downloads / "clicked.ics")]
    assert file_manager.shown() == [str(downloads / "invite.ics")]
    assert listing(downloads) == ["clicked.ics", "invite.ics"]


def test_taken_names_get_the_first_free_number_and_planted_files_survive(launch, standin, downloads, opener,
                                                                         file_manager, tmp_path):
    planted = {
        "report.pdf": b"an older report",
        "report (1).pdf": b"another older report",
        "archive.tar.gz": b"an older archive",
        ".env": b"OLD=1\n",
        "env": b"OLD=2\n",
        "README": b"an older readme\n",
    }
    for name, content in planted.items():
        (downloads / name).write_bytes(content)
    # A dangling link looks like nothing at all to a check that follows links; writing through it
    # would put the download outside the folder.
    victim = tmp_path / "outside" / "victim.pdf"
    (downloads / "notes.pdf").symlink_to(victim)

    files = {
        "/files/report": (PDF, "report.pdf", "application/pdf"),
        "/files/archive": (tar_gz(), "archive.tar.gz", "application/gzip"),
        "/files/env": (b"NEW=1\n", ".env", "application/octet-stream"),
        "/files/readme": (b"a new readme\n", "README", "application/octet-stream"),
        "/files/notes": (PDF, "notes.pdf", "application/pdf"),
    }
    for path, (body, name, content_type) in files.items():
        serve(standin, path, body, name, content_type)
    start_page(standin, f"spaced({json.dumps(list(files))});")
    launch()

    # Text files may be scripts: shown, not opened.
    opened = opener.wait_for_paths(3, timeout=45)
    shown = file_manager.wait_for_paths(2)
    assert sorted(opened) == sorted(str(downloads / n) for n in ("report (2).pdf", "archive.tar (1).gz", "notes (1).pdf"))
    # WebKit drops the leading dot of a suggested name: ".env" is proposed as "env".
    assert sorted(shown) == sorted(str(downloads / n) for n in ("env (1)", "README (1)"))
    assert listing(downloads) == sorted([*planted, "notes.pdf", "report (2).pdf", "archive.tar (1).gz", "env (1)",
                                         "README (1)", "notes (1).pdf"])
    for name, content in planted.items():
        assert (downloads / name).read_bytes() == content, name
    assert os.readlink(downloads / "notes.pdf") == str(victim)
    assert not victim.parent.exists()
    assert (downloads / "report (2).pdf").read_bytes() == PDF
    assert (downloads / "archive.tar (1).gz").read_bytes() == files["/files/archive"][0]
    assert (downloads / "env (1)").read_bytes() == b"NEW=1\n"
    assert (downloads / "README (1)").read_bytes() == b"a new readme\n"


class HeldThenQuick:
    """Serves one URL twice: the first request gets its headers and a first part at once and the
    rest only when the test says; the second is answered whole once the test lets it go."""

    FIRST = PDF + b"% first\n"
    SECOND = PDF + b"% second\n"

    def __init__(self):
        self.count = 0
        self.lock = threading.Lock()
        self.first_rest = queue.Queue()
        self.second_may_answer = threading.Event()

    def __call__(self, record):
        with self.lock:
            self.count += 1
            n = self.count
        if n == 1:
            self.first_rest.put(self.FIRST[:HEAD])
            return Response(200, b"", {"Content-Disposition": 'attachment; filename="report.pdf"',
                                       "Content-Length": str(len(self.FIRST))},
                            content_type="application/pdf", stream=self.first_rest)
        self.second_may_answer.wait(30)
        return attachment(self.SECOND, "report.pdf", "application/pdf")

    def finish_first(self):
        self.first_rest.put(self.FIRST[HEAD:])
        self.first_rest.put(None)


def test_one_url_twice_at_once_each_download_opens_its_own_file(launch, standin, downloads, opener, file_manager):
    route = HeldThenQuick()
    standin.routes["/files/report"] = route
    start_page(standin, "frame('/files/report'); frame('/files/report');")
    launch()
    # The first download holds report.pdf (its placeholder is on disk) before the second starts.
    wait_until("the first reservation", (downloads / "report.pdf").exists)
    route.second_may_answer.set()
    # The second download finishes first and opens its own, complete file.
    assert opener.wait_for_paths(1) == [str(downloads / "report (1).pdf")]
    assert (downloads / "report (1).pdf").read_bytes() == HeldThenQuick.SECOND
    # Past the 5 s between files the shell opens unasked.
    time.sleep(6)
    route.finish_first()
    assert opener.wait_for_paths(2) == [str(downloads / "report (1).pdf"), str(downloads / "report.pdf")]
    assert (downloads / "report.pdf").read_bytes() == HeldThenQuick.FIRST
    assert file_manager.shown() == []
    assert listing(downloads) == ["report (1).pdf", "report.pdf"]


CUT_OFF = [("closed", None), ("reset", RESET)]


@pytest.mark.parametrize("name,end", CUT_OFF, ids=[c[0] for c in CUT_OFF])
def test_a_download_cut_off_mid_body_is_logged_and_leaves_no_file(launch, standin, downloads, opener, file_manager,
                                                                  build, name, end):
    body = queue.Queue()
    body.put(PDF[:HEAD])
    standin.routes["/files/report"] = lambda r: Response(
        200, b"", {"Content-Disposition": 'attachment; filename="report.pdf"', "Content-Length": str(len(PDF))},
        content_type="application/pdf", stream=body)
    after = Gate(PDF, "after.pdf", "application/pdf")
    standin.routes["/files/after"] = after
    start_page(standin, "frame('/files/report'); frame('/files/after');")
    shell = launch()
    # Cut off once the download is under way, not while the frame still loads.
    wait_until("the download's placeholder", (downloads / "report.pdf").exists)
    body.put(end)
    shell.wait_for_line("download failed")
    after.open()
    assert opener.wait_for_paths(1) == [str(downloads / "after.pdf")]
    [warning] = our_warnings(shell)
    assert warning.startswith(f"download failed url=https://{build['host']}/files/report error=")
    assert file_manager.shown() == []
    # Neither the partial file, nor the placeholder, nor the web view's own partial file is left.
    assert listing(downloads) == ["after.pdf"]


def test_executable_downloads_are_saved_and_shown_not_opened(launch, standin, downloads, opener, file_manager):
    script = b"#!/bin/sh\necho installed\n"
    serve(standin, "/files/setup", script, "setup.sh", "application/x-sh")
    start_page(standin, "location.href = '/files/setup';")
    launch()
    assert file_manager.wait_for_paths(1) == [str(downloads / "setup.sh")]
    assert (downloads / "setup.sh").read_bytes() == script
    assert not os.access(downloads / "setup.sh", os.X_OK)
    assert opener.opened() == []


def test_without_a_file_manager_the_downloads_folder_is_opened(launch, standin, downloads, opener):
    serve(standin, "/files/setup", b"#!/bin/sh\necho installed\n", "setup.sh", "application/x-sh")
    start_page(standin, "location.href = '/files/setup';")
    launch()
    assert opener.wait_for_paths(1) == [str(downloads)]
    assert listing(downloads) == ["setup.sh"]


def test_a_proposed_path_never_leaves_the_downloads_folder(launch, standin, downloads, opener, file_manager,
                                                           shell_env, tmp_path):
    home = Path(shell_env["HOME"])
    (home / ".bashrc").write_text("# the user's own\n")
    serve(standin, "/files/rc", b"echo pwned\n", "../../.bashrc", "text/plain")
    start_page(standin, "location.href = '/files/rc';")
    launch()
    [shown] = file_manager.wait_for_paths(1)
    assert Path(shown).parent == downloads
    assert Path(shown).read_bytes() == b"echo pwned\n"
    assert listing(downloads) == [Path(shown).name]
    assert (home / ".bashrc").read_text() == "# the user's own\n"
    assert not (tmp_path / ".bashrc").exists()
    assert opener.opened() == []


NO_FOLDER = [
    ("not configured", None),
    ("the home folder", '"$HOME/"'),
]


@pytest.mark.parametrize("name,value", NO_FOLDER, ids=[c[0] for c in NO_FOLDER])
def test_without_a_downloads_folder_downloads_go_to_the_home_downloads_folder(launch, standin, opener, file_manager,
                                                                             shell_env, name, value):
    if value is not None:
        Path(shell_env["XDG_CONFIG_HOME"], "user-dirs.dirs").write_text(f"XDG_DOWNLOAD_DIR={value}\n")
    home = Path(shell_env["HOME"])
    assert not (home / "Downloads").exists()
    serve(standin, "/files/report", PDF, "report.pdf", "application/pdf")
    start_page(standin, "frame('/files/report');")
    shell = launch()
    # Made for the download, as xdg-user-dirs names it by default.
    assert opener.wait_for_paths(1) == [str(home / "Downloads" / "report.pdf")]
    assert (home / "Downloads" / "report.pdf").read_bytes() == PDF
    assert our_warnings(shell) == []
    assert not [p for p in home.iterdir() if p.name.startswith("report")]


def test_a_download_that_cannot_be_saved_anywhere_ends_with_a_notification(launch, standin, opener, file_manager,
                                                                          shell_env, tmp_path, build):
    # No folder is configured, and the fallback cannot be made: a file holds its name.
    home = Path(shell_env["HOME"])
    (home / "Downloads").write_text("a file, not a folder\n")
    server = NotificationServer(shell_env, tmp_path, actions=True)
    try:
        serve(standin, "/files/report", PDF, "report.pdf", "application/pdf")
        start_page(standin, "frame('/files/report');")
        shell = launch()
        got = server.wait_for(1)
        assert got[0]["summary"] == "Download failed: report.pdf"
        assert got[0]["body"].startswith(f"cannot create {home / 'Downloads'}: "), got[0]
        assert got[0]["hints"] == {"desktop-entry": "app.tidewell.desktop", "category": "transfer.error"}
        warnings = our_warnings(shell)
        assert warnings == [f"no downloads directory url=https://{build['host']}/files/report "
                            f"error={got[0]['body']}"]
        assert (home / "Downloads").read_text() == "a file, not a folder\n"
        assert opener.opened() == [] and file_manager.shown() == []
    finally:
        server.stop()


def test_with_nothing_to_open_them_each_download_warns_once_with_its_path(launch, standin, downloads):
    # Neither data of no known type nor, without a file manager, the script's folder has a
    # default application on the test system.
    serve(standin, "/files/data", bytes(range(256)) * 4, "data.bin", "application/octet-stream")
    serve(standin, "/files/setup", b"#!/bin/sh\necho installed\n", "setup.sh", "application/x-sh")
    start_page(standin, "spaced(['/files/data', '/files/setup']);")
    shell = launch()
    wait_until("two warnings", lambda: len(our_warnings(shell)) >= 2)
    warnings = sorted(our_warnings(shell))
    assert warnings == [f"could not open download path={downloads / name} error=No application is registered as "
                        "handling this file" for name in ("data.bin", "setup.sh")]
    assert listing(downloads) == ["data.bin", "setup.sh"]


def test_documents_are_opened_and_programs_only_shown(launch, standin, downloads, opener, file_manager):
    invite = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nSUMMARY:Review\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"
    files = {
        "/files/invite": (invite, "invite.ics", "text/calendar"),
        "/files/setup": (b"MZ\x90\x00" + b"\x00" * 60, "setup.exe", "application/x-msdownload"),
        "/files/tool": (ZIP, "tool.jar", "application/java-archive"),
        "/files/package": (b"!<arch>\ndebian-binary   ", "package.deb", "application/vnd.debian.binary-package"),
    }
    for path, (body, name, content_type) in files.items():
        serve(standin, path, body, name, content_type)
    start_page(standin, f"spaced({json.dumps(list(files))});")
    launch()
    # The invite opens in the application registered for text/calendar (the test's recorder).
    assert opener.wait_for_paths(1) == [str(downloads / "invite.ics")]
    assert sorted(file_manager.wait_for_paths(3)) == [str(downloads / n) for n in ("package.deb", "setup.exe", "tool.jar")]
    assert opener.paths() == [str(downloads / "invite.ics")]
    assert listing(downloads) == ["invite.ics", "package.deb", "setup.exe", "tool.jar"]
    assert (downloads / "invite.ics").read_bytes() == invite


def test_a_long_name_is_saved_shortened(launch, standin, downloads, opener, file_manager):
    name = "Protokoll der Sitzung über " + "Fähre " * 60 + ".pdf"
    assert len(name.encode()) >= 300
    standin.routes["/files/long"] = lambda r: Response(
        200, PDF, {"Content-Disposition": f"attachment; filename*=UTF-8''{quote(name)}"}, content_type="application/pdf")
    start_page(standin, "location.href = '/files/long';")
    launch()
    [opened] = opener.wait_for_paths(1)
    saved = Path(opened)
    assert saved.parent == downloads
    assert listing(downloads) == [saved.name]
    # Whole characters, the extension kept, and room left for the web view's partial file.
    assert saved.name.endswith(".pdf")
    assert name.startswith(saved.name[:-len(".pdf")])
    assert 200 < len(saved.name.encode()) <= 244
    assert saved.read_bytes() == PDF


def test_a_frame_of_another_site_cannot_download(launch, standin, downloads, opener, file_manager, build):
    # The stand-in also answers on port 8443: another origin, as an embedded widget would be.
    serve(standin, "/files/setup", PDF, "report.pdf", "application/pdf")
    after = Gate(PDF, "after.pdf", "application/pdf")
    standin.routes["/files/after"] = after
    foreign = f"https://{build['host']}:8443/files/setup"
    start_page(standin, f"frame('{foreign}'); frame('/files/after');")
    shell = launch()
    shell.wait_for_line("cancelled a download")
    # The service's own download, answered only now, is saved as usual: the foreign one is not.
    after.open()
    assert opener.wait_for_paths(1) == [str(downloads / "after.pdf")]
    assert listing(downloads) == ["after.pdf"]
    assert our_warnings(shell) == [f"cancelled a download that the service did not start url={foreign} "
                                   f"error=started by the page https://{build['host']}/calendar"]
    assert file_manager.shown() == []


def test_each_end_is_notified_and_a_click_opens_or_shows_the_file(launch, standin, downloads, opener, file_manager,
                                                                  shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path, actions=True)
    try:
        invite = b"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"
        serve(standin, "/files/invite", invite, "invite.ics", "text/calendar")
        serve(standin, "/files/setup", b"MZ\x90\x00" + b"\x00" * 60, "setup.exe", "application/x-msdownload")
        body = queue.Queue()
        body.put(PDF[:HEAD])
        standin.routes["/files/report"] = lambda r: Response(
            200, b"", {"Content-Disposition": 'attachment; filename="report.pdf"', "Content-Length": str(len(PDF))},
            content_type="application/pdf", stream=body)
        start_page(standin, "spaced(['/files/invite', '/files/setup', '/files/report']);")
        launch()
        wait_until("the report's placeholder", (downloads / "report.pdf").exists, timeout=30)
        body.put(RESET)
        received = server.wait_for(3)
        ids = {n["summary"]: n["id"] for n in received}
        assert sorted(ids) == ["Download failed: report.pdf", "Downloaded invite.ics", "Downloaded setup.exe"]
        # The folder as a file manager names it: from the home folder on.
        assert {n["body"] for n in received} == {"Downloads"}
        # Each names the application and says whether the transfer completed.
        categories = {n["summary"]: n["hints"].get("category") for n in received}
        assert categories == {"Download failed: report.pdf": "transfer.error",
                              "Downloaded invite.ics": "transfer.complete",
                              "Downloaded setup.exe": "transfer.complete"}
        assert {(n["app_icon"], n["hints"].get("desktop-entry")) for n in received} == {
            ("app.tidewell.desktop", "app.tidewell.desktop")}
        assert opener.wait_for_paths(1) == [str(downloads / "invite.ics")]
        assert file_manager.wait_for_paths(1) == [str(downloads / "setup.exe")]

        # A click opens a document again, shows anything else again, and opens the folder of a
        # download that is gone.
        server.click(ids["Downloaded invite.ics"])
        assert opener.wait_for_paths(2) == [str(downloads / "invite.ics")] * 2
        server.click(ids["Downloaded setup.exe"])
        assert file_manager.wait_for_paths(2) == [str(downloads / "setup.exe")] * 2
        server.click(ids["Download failed: report.pdf"])
        assert opener.wait_for_paths(3)[2] == str(downloads)
        assert listing(downloads) == ["invite.ics", "setup.exe"]
    finally:
        server.stop()


def test_a_burst_of_downloads_is_cut_off_and_warned_once(launch, standin, downloads, opener, file_manager,
                                                          shell_env, tmp_path):
    # A page that offers a file every 50 ms: the first ten of the minute are saved, the rest
    # cancelled with one warning and one notification, and only the first is opened or shown
    # unasked.
    server = NotificationServer(shell_env, tmp_path)
    try:
        start_page(standin, "let n = 0; const t = setInterval(() => {"
                            "  download('data:text/plain,' + n, 'note-' + n + '.txt');"
                            "  if (++n === 40) { clearInterval(t); tidewellReport('done'); }"
                            "}, 50);")
        shell = launch()
        standin.wait_for_report(kind="done")
        wait_until("ten saved files", lambda: len(listing(downloads)) == 10)
        server.wait_for(11)
        time.sleep(2)
        assert len(listing(downloads)) == 10
        assert [w.split(" url=")[0] for w in our_warnings(shell)] == ["cancelled downloads past the window's pace"]
        assert len(file_manager.shown()) + len(opener.opened()) == 1
        stopped = [n for n in server.received() if not n["summary"].startswith("Downloaded ")]
        assert [(n["summary"], n["body"]) for n in stopped] == [
            ("Downloads stopped", "The page started more than 10 downloads in a minute; the others were not saved.")]
        assert len(server.received()) == 11
    finally:
        server.stop()


def test_unasked_opens_are_spaced_and_the_rest_announced(launch, standin, downloads, opener, file_manager,
                                                         shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path, actions=True)
    try:
        for name in ("a", "b", "c"):
            serve(standin, f"/files/{name}", PDF, f"{name}.pdf", "application/pdf")
        start_page(standin, "frame('/files/a'); frame('/files/b'); frame('/files/c');")
        launch()
        wait_until("three saved files", lambda: listing(downloads) == ["a.pdf", "b.pdf", "c.pdf"])
        got = server.wait_for(3)
        assert sorted(n["summary"] for n in got) == ["Downloaded a.pdf", "Downloaded b.pdf", "Downloaded c.pdf"]
        time.sleep(1)
        assert len(opener.paths()) == 1
        assert file_manager.shown() == []
    finally:
        server.stop()
