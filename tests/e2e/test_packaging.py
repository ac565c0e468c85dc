"""The Debian package on this machine, as a user meets it: apt-get installs it, the desktop knows it
as the tidewell:// handler, it starts from its desktop entry and loads the service, a tidewell://
link reaches its window, and purging it leaves no file behind.

The package is built by packaging/build-deb for the same service origin as the tested build; the
test installs it for real and removes it again, whatever happens in between.
"""

import json
import os
import signal
import subprocess
import time

import pytest

from conftest import SYSTEM_DATA_DIRS, Shell

CLAIM = "/auth/desktop/claim"
SCHEME_TYPE = "x-scheme-handler/tidewell"

pytestmark = pytest.mark.skipif(not os.environ.get("TIDEWELL_PACKAGE_BUILD_DIR"),
                                reason="no package build named by TIDEWELL_PACKAGE_BUILD_DIR (scripts/test sets it)")


@pytest.fixture
def package(build):
    with open(os.path.join(os.environ["TIDEWELL_PACKAGE_BUILD_DIR"], "packaging-config.json")) as f:
        config = json.load(f)
    # The stand-in answers for the tested build's service host only.
    assert config["origin"] == build["origin"]
    return config


def apt_get(*args, cwd=None):
    result = subprocess.run(["apt-get", "-y", "-q", *args], cwd=cwd, capture_output=True, text=True,
                            env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
    assert result.returncode == 0, f"apt-get {' '.join(args)}:\n{result.stdout}{result.stderr}"


def installed_version(name):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}${Version}", name],
                            capture_output=True, text=True)
    return result.stdout[3:] if result.stdout.startswith("ii ") else None


def listing(folder):
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else None


def shell_pids(executable, home):
    """The processes running `executable` with this test's HOME."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") != executable:
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"HOME={home}".encode() in f.read().split(b"\0"):
                    pids.append(int(pid))
        except OSError:
            pass
    return pids


def wait_until(predicate, what, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not (result := predicate()):
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.1)
    return result


def xdg_default(env):
    return subprocess.run(["xdg-mime", "query", "default", SCHEME_TYPE], env=env, capture_output=True,
                          text=True).stdout.strip()


def test_installs_registers_the_scheme_runs_opens_links_and_purges_cleanly(package, standin, shell_env):
    # The package registers the scheme for every user, in the machine's own applications folder,
    # which the other tests hide from the shell.
    env = {**shell_env, "XDG_DATA_DIRS": ":".join(SYSTEM_DATA_DIRS)}
    name = package["package"]
    if installed_version(name) is not None:  # left by an interrupted earlier run
        apt_get("purge", name)
    deb_folder, deb_file = os.path.split(package["deb"])
    contents = subprocess.run(["dpkg-deb", "--contents", package["deb"]], check=True, capture_output=True,
                              text=True).stdout.splitlines()
    paths = [line.split()[-1].lstrip(".") for line in contents]
    folders = sorted({os.path.dirname(p.rstrip("/")) for p in paths if not p.endswith("/")})
    before = {folder: listing(folder) for folder in folders}

    apps = "/usr/share/applications"
    entry = f"{apps}/{package['identifier']}.desktop"
    user_entry = os.path.join(env["XDG_DATA_HOME"], "applications", os.path.basename(entry))
    shell = None
    try:
        apt_get("install", f"./{deb_file}", cwd=deb_folder)
        assert installed_version(name) == package["version"]

        # The package's trigger ran update-desktop-database: with no setting of the user's own, the
        # desktop's default for the scheme is the installed entry.
        with open(f"{apps}/mimeinfo.cache") as f:
            assert f"{SCHEME_TYPE}={os.path.basename(entry)};" in f.read().splitlines()
        assert xdg_default(env) == os.path.basename(entry)

        standin.add_page(CLAIM, "<p>claimed</p>")
        shell = Shell("gio", env, ["launch", entry])
        standin.wait_for_report(kind="load", page="/calendar")
        [pid] = wait_until(lambda: shell_pids("/usr/bin/tidewell", env["HOME"]), "the installed shell")

        # The browser's hand-back at the end of a sign-in: the desktop runs the installed program
        # with the link, which gives it to the window already open.
        subprocess.run(["gio", "open", "tidewell://auth?code=from-the-package"], env=env, check=True,
                       timeout=30)
        assert standin.wait_for_request(CLAIM)["target"] == f"{CLAIM}?code=from-the-package"
        # The second process only handed the link over, and ends; the first one runs on.
        wait_until(lambda: shell_pids("/usr/bin/tidewell", env["HOME"]) == [pid],
                   "the process started with the link to end")

        # The installed entry already carries the scheme: the shell wrote no entry of its own that
        # would shadow it and outlive the package.
        assert not os.path.exists(user_entry)
        assert xdg_default(env) == os.path.basename(entry)

        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                                 capture_output=True, text=True).stdout.split()
        assert len(windows) == 1
    finally:
        if shell is not None:
            shell.stop()
        # gio launch does not wait for the program, which may have left its process group.
        for pid in shell_pids("/usr/bin/tidewell", env["HOME"]):
            os.kill(pid, signal.SIGKILL)
        apt_get("purge", name)

    assert installed_version(name) is None
    assert [p for p in paths if not p.endswith("/") and os.path.lexists(p)] == []
    assert {folder: listing(folder) for folder in folders} == before
    with open(f"{apps}/mimeinfo.cache") as f:
        assert SCHEME_TYPE not in f.read()
