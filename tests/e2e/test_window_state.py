"""The window opens as the user left it: size, maximised or full-screen state and zoom survive a restart."""

import os
import subprocess

import pytest

from conftest import wait_for_page_drawn, window_property

STATE_FILE = ("app.tidewell.desktop", "window-state")


def state_path(env):
    return os.path.join(env["XDG_STATE_HOME"], *STATE_FILE)


def first_load(standin):
    report = standin.wait_for_report(kind="load", page="/calendar")
    return report["innerWidth"], report["innerHeight"]


def close_and_wait(shell, window):
    shell.close_window(window)
    assert shell.wait_exit() == 0


def test_with_a_window_manager_the_window_opens_active_at_its_first_size(launch, standin, window_manager):
    shell = launch()
    assert first_load(standin) == (1200, 820)
    window = shell.wait_for_window()
    window_manager.wait_active(window)


def test_size_survives_a_restart(launch, standin, shell_env, window_manager):
    shell = launch()
    first_load(standin)
    window = shell.wait_for_window()
    subprocess.run(["xdotool", "windowsize", str(window), "1000", "700"], check=True)
    standin.wait_for_report(kind="resize", innerWidth=1000, innerHeight=700)
    close_and_wait(shell, window)
    with open(state_path(shell_env)) as f:
        saved = f.read()
    assert "width=1000\n" in saved and "height=700\n" in saved and "maximized=false\n" in saved, saved

    standin.reset()
    launch()
    assert first_load(standin) == (1000, 700)


def test_maximised_state_survives_a_restart_and_keeps_the_size_to_come_back_to(
        launch, standin, shell_env, window_manager):
    shell = launch()
    first_load(standin)
    window = shell.wait_for_window()
    window_manager.maximize(window)
    standin.wait_for("reports", lambda rs: any(r["kind"] == "resize" and r["innerWidth"] > 1200 for r in rs))
    close_and_wait(shell, window)
    with open(state_path(shell_env)) as f:
        saved = f.read()
    # The size to restore to is the one before maximising.
    assert "maximized=true\n" in saved and "width=1200\n" in saved and "height=820\n" in saved, saved

    standin.reset()
    again = launch()
    window = again.wait_for_window()
    standin.wait_for_report(kind="load", page="/calendar")
    assert window_manager.is_maximized(window)


@pytest.mark.parametrize("saved, expected", [
    ("[Window]\nwidth=5000\nheight=4000\n", (1280, 900)),  # larger than the 1280 x 900 test screen
    ("[Window]\nwidth=300\nheight=200\n", (880, 600)),  # below the minimum size
], ids=["fitted-to-the-monitor", "raised-to-the-minimum"])
def test_a_saved_size_is_fitted_to_the_monitor_and_the_minimum(launch, standin, shell_env, saved, expected):
    os.makedirs(os.path.dirname(state_path(shell_env)), exist_ok=True)
    with open(state_path(shell_env), "w") as f:
        f.write(saved)
    launch()
    assert first_load(standin) == expected


@pytest.mark.parametrize("content", [
    b"[Window]\nwidth=wide\n",
    b"\x00\xff garbage \xfe",
], ids=["bad-value", "binary"])
def test_a_corrupt_state_file_means_the_first_start_size_and_one_debug_line(launch, standin, shell_env, content):
    os.makedirs(os.path.dirname(state_path(shell_env)), exist_ok=True)
    with open(state_path(shell_env), "wb") as f:
        f.write(content)
    shell = launch({"TIDEWELL_LOG": "debug"})
    assert first_load(standin) == (1200, 820)
    shell.wait_for_line(r"DEBUG tidewell_desktop_lib: window state not restored")
    shell.close_window(shell.wait_for_window())
    assert shell.wait_exit() == 0
    lines = [l for l in shell.our_lines() if "window state" in l]
    assert len(lines) == 1, lines
    assert state_path(shell_env) in lines[0]
    # Closing writes a good file over the corrupt one.
    with open(state_path(shell_env)) as f:
        assert "width=1200\n" in f.read()


def test_a_missing_state_file_means_the_first_start_size_and_one_debug_line(launch, standin, shell_env):
    shell = launch({"TIDEWELL_LOG": "debug"})
    assert first_load(standin) == (1200, 820)
    shell.wait_for_line(r"DEBUG tidewell_desktop_lib: window state not restored")
    assert len([l for l in shell.our_lines() if "window state" in l]) == 1


def net_wm_state(window):
    from Xlib import display
    d = display.Display()
    try:
        value = window_property(window, "_NET_WM_STATE")
        return {d.get_atom_name(atom) for atom in (value if value is not None else [])}
    finally:
        d.close()


def test_f11_toggles_full_screen_which_survives_a_restart(launch, standin, shell_env, window_manager):
    shell = launch()
    first_load(standin)
    window = shell.wait_for_window()
    window_manager.activate(window)
    wait_for_page_drawn(window)
    subprocess.run(["xdotool", "key", "F11"], check=True)
    # The page fills the 1280 x 900 screen, without the window manager's frame.
    standin.wait_for_report(kind="resize", innerWidth=1280, innerHeight=900)
    assert "_NET_WM_STATE_FULLSCREEN" in net_wm_state(window)
    close_and_wait(shell, window)
    with open(state_path(shell_env)) as f:
        saved = f.read()
    # The size to come back to is the one before full screen.
    assert "full_screen=true\n" in saved and "width=1200\n" in saved and "height=820\n" in saved, saved

    standin.reset()
    again = launch()
    window = again.wait_for_window()
    standin.wait_for("reports", lambda rs: any(r["innerWidth"] == 1280 and r["innerHeight"] == 900 for r in rs))
    assert "_NET_WM_STATE_FULLSCREEN" in net_wm_state(window)
    window_manager.activate(window)
    wait_for_page_drawn(window)
    subprocess.run(["xdotool", "key", "F11"], check=True)
    standin.wait_for_report(kind="resize", innerWidth=1200, innerHeight=820)
    close_and_wait(again, window)
    with open(state_path(shell_env)) as f:
        assert "full_screen=false\n" in f.read()


def test_esc_leaves_full_screen_once_the_page_has_had_it(
        launch, standin, window_manager):
    # The page keeps Esc for itself while it wants it (a dialog of its own closes on it).
    standin.add_page("/calendar", """<p>calendar</p><script>
        let dialogOpen = true;
        addEventListener('keydown', e => {
          if (e.key === 'Escape' && dialogOpen) { dialogOpen = false; e.preventDefault();
                                                  tidewellReport('dialog-closed'); }
        });</script>""")
    shell = launch()
    first_load(standin)
    window = shell.wait_for_window()
    window_manager.activate(window)
    wait_for_page_drawn(window)
    subprocess.run(["xdotool", "key", "F11"], check=True)
    standin.wait_for_report(kind="resize", innerWidth=1280, innerHeight=900)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    standin.wait_for_report(kind="dialog-closed")
    assert "_NET_WM_STATE_FULLSCREEN" in net_wm_state(window)
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    standin.wait_for_report(kind="resize", innerWidth=1200, innerHeight=820)
    assert "_NET_WM_STATE_FULLSCREEN" not in net_wm_state(window)


def test_on_a_screen_lower_than_the_minimum_the_window_fits_the_screen(launch, standin):
    # A 1920 x 1080 screen at 200 % is 960 x 540 logical pixels, lower than the window's minimum
    # (880 x 600): the screen wins, or the window's bottom would be cut off.
    read_end, write_end = os.pipe()
    screen = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "960x540x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    try:
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        assert number, "the small screen's X server did not start"
        launch({"DISPLAY": f":{number}", "XAUTHORITY": None})
        assert first_load(standin) == (960, 540)
    finally:
        screen.terminate()
        screen.wait(timeout=10)
