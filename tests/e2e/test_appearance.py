"""The page's colour scheme follows the desktop's, which GNOME and KDE keep in the settings portal
(org.freedesktop.appearance color-scheme): at start and live when the user changes it."""

import os
import subprocess

import pytest

from standin import Response, page

HERE = os.path.dirname(__file__)

# Reports whether the page is dark at load and at every change, as a page's own style sees it.
PAGE = """
<h1>Tidewell</h1>
<script>
  const dark = matchMedia('(prefers-color-scheme: dark)');
  addEventListener('load', () => tidewellReport('scheme', {dark: dark.matches}));
  dark.addEventListener('change', () => tidewellReport('scheme', {dark: dark.matches}));
</script>
"""


class SettingsPortal:
    def __init__(self, env, scheme):
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "settings_portal.py"), str(scheme)],
                                        env={**env, "PYTHONDONTWRITEBYTECODE": "1"}, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "ready"

    def set(self, scheme):
        self.process.stdin.write(f"set {scheme}\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "done"

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


@pytest.fixture
def portal(shell_env):
    portals = []

    def _start(scheme):
        portals.append(SettingsPortal(shell_env, scheme))
        return portals[-1]

    yield _start
    for p in portals:
        p.stop()


def schemes(standin):
    return [r["dark"] for r in standin.reports if r["kind"] == "scheme"]


def wait_scheme(standin, dark):
    standin.wait_for("reports", lambda rs: [r["dark"] for r in rs if r["kind"] == "scheme"][-1:] == [dark])


def test_the_page_follows_the_desktops_colour_scheme_live(launch, standin, portal):
    standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", PAGE))
    settings = portal(1)
    launch()
    wait_scheme(standin, True)
    # The user picks the light style in the desktop's settings, then the dark one again.
    settings.set(2)
    wait_scheme(standin, False)
    settings.set(1)
    wait_scheme(standin, True)
    # No preference leaves it to the toolkit's own setting, which is light here.
    settings.set(0)
    wait_scheme(standin, False)


def test_without_a_portal_the_page_is_light(launch, standin):
    standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", PAGE))
    launch()
    standin.wait_for_report(kind="scheme")
    assert schemes(standin) == [False]


def test_the_error_page_follows_the_dark_style(launch, standin, portal):
    portal(1)
    standin.go_down()
    shell = launch()
    shell.wait_for_line("page load failed")
    # The error page's dark background.
    shell.wait_for_color(shell.wait_for_window(), (0x1b, 0x21, 0x26))
