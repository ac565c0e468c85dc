"""Spell checking in text fields, in the languages of the user's locale."""

import subprocess
import time

import pytest

from conftest import wait_for_page_drawn
from standin import Response, page

FIELDS = """
<textarea id="first" rows="2" cols="40" style="font-size:24px"></textarea>
<textarea id="second" rows="2" cols="40" style="font-size:24px"></textarea>
<script>
  for (const field of document.querySelectorAll('textarea')) {
    field.addEventListener('input', e => {
      const box = e.target.getBoundingClientRect();
      tidewellReport('typed', {field: e.target.id, text: e.target.value, top: box.top, bottom: box.bottom});
    });
  }
  addEventListener('load', () => {
    const box = document.getElementById('first').getBoundingClientRect();
    tidewellReport('field', {x: box.left + box.width / 2, y: box.top + box.height / 2});
  });
</script>
"""

ENGLISH = "the quick brown fox "
GERMAN = "das Haus und der Garten "


def red_rows(window):
    """The rows of the window where it shows strongly red pixels: the colour of WebKit's marks
    under misspelt words."""
    from Xlib import X, display
    d = display.Display()
    try:
        w = d.create_resource_object("window", window)
        geometry = w.get_geometry()
        data = w.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xffffffff).data
        rows = set()
        stride = geometry.width * 4
        for i in range(0, len(data), 4):
            b, g, r = data[i], data[i + 1], data[i + 2]
            if r > 180 and g < 90 and b < 90:
                rows.add(i // stride)
        return rows
    finally:
        d.close()


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)


def open_fields(launch, standin, window_manager, lang):
    standin.routes["/calendar"] = lambda r: Response(200, page("Tidewell", FIELDS))
    shell = launch({"LANG": lang, "LANGUAGE": None})
    standin.wait_for_report(kind="load", page="/calendar")
    window = shell.wait_for_window()
    window_manager.activate(window)
    wait_for_page_drawn(window)
    field = standin.wait_for_report(kind="field")
    subprocess.run(["xdotool", "mousemove", "--window", str(window), str(int(field["x"])), str(int(field["y"])),
                    "click", "1"], check=True)
    return window


def type_into_both(standin, first_text, second_text):
    type_text(first_text)
    first = standin.wait_for_report(kind="typed", field="first", text=first_text)
    subprocess.run(["xdotool", "key", "Tab"], check=True)
    type_text(second_text)
    return first, standin.wait_for_report(kind="typed", field="second", text=second_text)


# Each language's words are marked in the other's locale: the dictionary follows the locale, and
# is not merely the first one installed.
@pytest.mark.parametrize("lang, good, bad", [
    ("en_US.UTF-8", ENGLISH, GERMAN),
    ("de_DE.UTF-8", GERMAN, ENGLISH),
], ids=["english", "german"])
def test_words_are_checked_in_the_locale_language(launch, standin, window_manager, lang, good, bad):
    window = open_fields(launch, standin, window_manager, lang)
    first, second = type_into_both(standin, good, bad)
    # Fields are checked in the order they were typed in: once the second shows marks, the first
    # has been checked too, and has none.
    deadline = time.monotonic() + 20
    while not (rows := red_rows(window)) and time.monotonic() < deadline:
        time.sleep(0.2)
    assert rows, "no word is marked"
    assert all(second["top"] <= y <= second["bottom"] + 4 for y in rows), (sorted(rows), first, second)


def test_a_locale_without_a_language_checks_nothing(launch, standin, window_manager):
    # The C locale names no language: no dictionary is picked for it, so neither text is marked
    # (with one, each is misspelt in the other's language).
    window = open_fields(launch, standin, window_manager, "C.UTF-8")
    type_into_both(standin, ENGLISH, GERMAN)
    # The marks show within a second or two where there is a dictionary (the tests above).
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        assert not red_rows(window), "a word is marked"
        time.sleep(0.5)
