"""The compiled content rules are kept between starts, and the kept ones guard the window as well."""

import glob
import os

from standin import Response
from test_navigation import assert_stays, run_case


def compiled_rules(shell_env, build):
    folder = os.path.join(shell_env["XDG_CACHE_HOME"], build["identifier"], "content-rules")
    return {path: os.stat(path).st_mtime_ns for path in glob.glob(os.path.join(folder, "*"))}


def test_a_second_start_reads_the_kept_rules_and_still_stops_foreign_redirects(launch, standin, recorder, shell_env,
                                                                             build):
    first = launch()
    standin.wait_for_report(kind="load", page="/calendar")
    first.close_window(first.wait_for_window())
    assert first.wait_exit() == 0
    kept = compiled_rules(shell_env, build)
    assert kept, "no compiled rules in the cache folder"

    standin.reset()
    standin.routes["/away"] = lambda r: Response(302, "", {"Location": "https://elsewhere.test/landing"})
    second = run_case(launch, standin, "/away", "script")
    recorder.wait_for("https://elsewhere.test/landing")
    assert_stays(standin, second)
    # Read back, not compiled again, and the redirect never reached the foreign host.
    assert compiled_rules(shell_env, build) == kept
    assert [r for r in standin.requests if r["host"].startswith("elsewhere.test")] == []


def test_a_view_that_cannot_be_made_leaves_nothing_registered_or_connected(launch, standin, shell_env, build):
    # A file where the rules' cache folder belongs: the rules cannot be kept, so the view is never
    # made, after the setup hook has already returned.
    folder = os.path.join(shell_env["XDG_CACHE_HOME"], build["identifier"])
    os.makedirs(folder)
    with open(os.path.join(folder, "content-rules"), "w") as f:
        f.write("not a folder")
    shell = launch({"TIDEWELL_LOG": "debug"})
    assert shell.wait_exit() == 101
    assert b"failed to set up the Tidewell desktop shell" in shell.stderr
    entry = os.path.join(shell_env["XDG_DATA_HOME"], "applications", f"{build['identifier']}.desktop")
    assert not os.path.exists(entry)
    mimeapps = os.path.join(shell_env["XDG_CONFIG_HOME"], "mimeapps.list")
    assert not os.path.exists(mimeapps) or "tidewell" not in open(mimeapps).read()
    assert not [l for l in shell.our_lines() if "notification stream" in l], shell.lines
    assert not standin.requests
