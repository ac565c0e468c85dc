"""The log stays readable whatever a page does: a message is written at most five times a second,
and what is left out is counted in one line of its own."""

import re
import time

from test_frames import FULL, LISTED

BLOCKED = "blocked an unsupported navigation"
LEFT_OUT = re.compile(r"^(\S+)  WARN tidewell_desktop_lib: left out repeated log lines status=(\d+) "
                      r"error=tidewell_desktop_lib: (.*)$")
STAMP = "%Y-%m-%dT%H:%M:%S"
# How long the frame keeps at it.
FLOOD_SECONDS = 4

# A listed frame that, with no click, keeps making the shell warn: each frame it adds asks for a
# tel: address, which the window blocks with a warning naming it. Each address is numbered, so the
# written lines and the counts can be held against what the frame did; the frames go again soon,
# so the page stays small.
FLOODING_FRAME = f"""<div>a widget</div><script>
let n = 0;
const end = Date.now() + {FLOOD_SECONDS * 1000};
function burst() {{
  for (let i = 0; i < 20; ++i) {{
    const f = document.createElement('iframe');
    f.src = 'tel:+1555' + (n++);
    document.body.appendChild(f);
    setTimeout(() => f.remove(), 500);
  }}
  if (Date.now() < end) setTimeout(burst, 5);
  else setTimeout(() => tidewellReport('flooded', {{count: n}}), 1500);
}}
tidewellLoaded.then(burst);
</script>"""


def seconds_of(line):
    stamp = line.split(" ", 1)[0]
    return time.mktime(time.strptime(stamp[:19], STAMP)) + float("0" + stamp[19:-1])


def test_a_frame_warning_in_a_loop_leaves_five_lines_a_second_and_the_count_of_the_rest(launch, standin):
    standin.add_page("/frame", FLOODING_FRAME)
    standin.add_page("/calendar", f"<iframe src='https://{LISTED}/frame' style='{FULL}'></iframe>")
    shell = launch()
    window = shell.wait_for_window()
    attempts = standin.wait_for_report(kind="flooded", timeout=60)["count"]
    # The last count is written when the shell ends, if no other line came after its second.
    shell.close_window(window)
    assert shell.wait_exit() == 0
    lines = [l.rstrip("\n") for l in shell.our_lines()]
    written = [l for l in lines if f"WARN tidewell_desktop_lib: {BLOCKED} url=tel:" in l]
    counts = [LEFT_OUT.match(l) for l in lines if "left out repeated log lines" in l]
    assert all(counts), lines
    assert {m.group(3) for m in counts} == {BLOCKED}

    # Every warning the frame caused is there, written or counted; each address once.
    numbers = [int(l.rsplit("+1555", 1)[1]) for l in written]
    assert len(set(numbers)) == len(numbers)
    assert len(written) + sum(int(m.group(2)) for m in counts) == attempts, (len(written), attempts)
    assert attempts > 200, "the frame did not flood the log"

    # Five lines in any second from the first, then the count of the rest before the next five.
    first = seconds_of(written[0])
    span = seconds_of(written[-1]) - first
    assert len(written) <= 5 * (int(span) + 1), (len(written), span)
    assert len(counts) <= int(span) + 2
    # A count comes after a second's lines, each one before the line that starts the next second.
    runs = "".join("c" if "left out" in l else "l" for l in lines if BLOCKED in l)
    assert runs.startswith("l") and "cc" not in runs, runs
    # A bounded log: about 2 KiB a second instead of megabytes.
    assert sum(len(l) for l in lines) < 2000 * (int(span) + 2)
