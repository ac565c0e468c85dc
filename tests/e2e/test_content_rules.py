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
