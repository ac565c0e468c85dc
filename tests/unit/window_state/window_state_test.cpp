// The window state key file and the size a window opens at.

#include "window_state/window_state.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::window_state {
namespace {

// What a key missing from the file falls back to: the size, maximized and the zoom. The two
// members left out, full screen and caret browsing, are expected to read as false.
const WindowState kDefaults{{1200, 820}, false, 1.0};

TEST(WindowStateFile, ReadsWhatItWrites) {
  // Zooms such as 0.3 and 1.33 have no exact binary form, so the written text needs enough digits
  // to read back as an equal number. The last three rows set full screen and caret browsing
  // separately and together, so a swap of the two would show.
  const WindowState cases[] = {
      {{1200, 820}, false, 1.0},
      {{880, 600}, true, 0.3},
      {{2560, 1440}, false, 1.33},
      {{1000, 700}, true, 5.0},
      {{1000, 700}, false, 1.0, true, false},
      {{1000, 700}, true, 1.2, true, true},
      {{1200, 820}, false, 1.0, false, true},
  };
  for (const WindowState& state : cases) {
    const std::string text = format_window_state(state);
    const auto read = parse_window_state(text, kDefaults);
    // ASSERT and not EXPECT, because value() on the next line needs a successful result.
    ASSERT_TRUE(read.ok()) << text << read.error();
    EXPECT_EQ(read.value(), state) << text;
  }
}

TEST(WindowStateFile, Reading) {
  struct Case {
    std::string name;
    std::string text;
    WindowState expected;
  };
  // Two rows depend on rules the damaged files test. With CRLF the carriage return has to go
  // before the number is read, as "701\r" would otherwise be trailing text, which is refused. And
  // zoom=junk is harmless under [Other] though the same kind of value under [Window] refuses the
  // file: values outside the group are skipped without being checked.
  const Case cases[] = {
      {"every key", "[Window]\nwidth=1000\nheight=700\nmaximized=true\nzoom=1.5\n", {{1000, 700}, true, 1.5}},
      {"missing keys keep the defaults", "[Window]\nwidth=1000\n", {{1000, 820}, false, 1.0}},
      {"group only", "[Window]\n", kDefaults},
      {"comments, blank lines, spaces and CRLF",
       "# saved by the shell\r\n\r\n[Window]\r\n  width = 999 \r\nheight=701\r\n",
       {{999, 701}, false, 1.0}},
      {"unknown keys and groups are skipped",
       "[Later]\nwidth=5\n[Window]\nsidebar=open\nheight=650\n[Other]\nzoom=junk\n",
       {{1200, 650}, false, 1.0}},
      {"the last of a repeated key", "[Window]\nwidth=900\nwidth=950\n", {{950, 820}, false, 1.0}},
      {"GLib's numeric booleans", "[Window]\nmaximized=1\n", {{1200, 820}, true, 1.0}},
      {"no newline at the end", "[Window]\nzoom=0.8", {{1200, 820}, false, 0.8}},
      {"full screen and caret browsing",
       "[Window]\nfull_screen=true\ncaret_browsing=1\n",
       {{1200, 820}, false, 1.0, true, true}},
      {"a file from before full screen was kept",
       "[Window]\nwidth=1000\nheight=700\nmaximized=true\nzoom=1.5\n",
       {{1000, 700}, true, 1.5, false, false}},
  };
  for (const Case& c : cases) {
    const auto read = parse_window_state(c.text, kDefaults);
    ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
    EXPECT_EQ(read.value(), c.expected) << c.name;
  }
}

// One bad line costs the whole file: the reader gives an error instead of a state that mixes the
// good keys with defaults. A missing key is no damage, but a missing [Window] group is, and so is
// an empty file.
TEST(WindowStateFile, DamagedFilesAreRefusedWhole) {
  struct Case {
    std::string name;
    std::string text;
  };
  // The binary junk needs its explicit length: it starts with a NUL byte, where a plain literal
  // would end and leave an empty string. The 12 bytes are three of junk, eight of "[Window]" and
  // the newline. The far too large file holds only a group and a line starting with '#', both fine
  // in themselves, so its length alone is what refuses it.
  const Case cases[] = {
      {"empty", ""},
      {"no Window group", "[Other]\nwidth=1000\n"},
      {"a key before any group", "width=1000\n[Window]\n"},
      {"a line that is neither", "[Window]\nwidth 1000\n"},
      {"a broken group line", "[Window\nwidth=1000\n"},
      {"width not a number", "[Window]\nwidth=wide\n"},
      {"width with trailing text", "[Window]\nwidth=1000px\n"},
      {"width zero", "[Window]\nwidth=0\n"},
      {"height negative", "[Window]\nheight=-820\n"},
      {"height absurd", "[Window]\nheight=100001\n"},
      {"height overflowing an int", "[Window]\nheight=99999999999999999999\n"},
      {"width empty", "[Window]\nwidth=\n"},
      {"maximized not a boolean", "[Window]\nmaximized=yes\n"},
      {"full_screen not a boolean", "[Window]\nfull_screen=on\n"},
      {"caret_browsing not a boolean", "[Window]\ncaret_browsing=\n"},
      {"zoom not a number", "[Window]\nzoom=big\n"},
      {"zoom too small", "[Window]\nzoom=0.1\n"},
      {"zoom too large", "[Window]\nzoom=50\n"},
      {"zoom not finite", "[Window]\nzoom=nan\n"},
      {"zoom infinite", "[Window]\nzoom=inf\n"},
      {"binary junk", std::string("\x00\xff\xfe[Window]\n", 12)},
      {"far too large", "[Window]\n" + std::string(20000, '#') + "\n"},
  };
  for (const Case& c : cases) {
    const auto read = parse_window_state(c.text, kDefaults);
    EXPECT_FALSE(read.ok()) << c.name;
    // EXPECT_FALSE lets the loop go on after a file was wrongly accepted, and such a result has no
    // error to look at.
    if (!read.ok()) {
      EXPECT_FALSE(read.error().empty()) << c.name;
    }
  }
}

TEST(WindowStateFile, ErrorsSayWhereAndWhat) {
  const auto read = parse_window_state("[Window]\nwidth=1000\nheight=tall\n", kDefaults);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "line 3: height is not a size in pixels: tall");
}

TEST(FitMinimumSize, TheScreenWinsOverTheMinimum) {
  // Each side is limited separately. On 960 x 540 the width of 880 fits and stays, while the
  // height of 600 comes down to 540. A monitor of 0 x 0 counts as unknown; taken literally it
  // would shrink the minimum to nothing.
  const struct {
    std::string name;
    std::optional<WindowSize> monitor;
    WindowSize expected;
  } cases[] = {
      {"a larger monitor", WindowSize{1920, 1080}, {880, 600}},
      {"1920 x 1080 at 200 %", WindowSize{960, 540}, {880, 540}},
      {"a monitor smaller both ways", WindowSize{800, 480}, {800, 480}},
      {"no monitor known", std::nullopt, {880, 600}},
      {"a monitor without a size", WindowSize{0, 0}, {880, 600}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_minimum_size({880, 600}, c.monitor), c.expected) << c.name;
}

// The wanted size is raised to the minimum and limited by the monitor, side by side, and where the
// two conflict the monitor wins. So 300 x 200 on a 960 x 540 monitor gives 880 x 540: the width
// rises to the minimum, the height only as far as the screen allows. With no usable monitor size a
// large window keeps what it asked for.
TEST(FitWindowSize, WithinTheMonitorAndNeverBelowTheMinimum) {
  struct Case {
    std::string name;
    WindowSize wanted;
    std::optional<WindowSize> monitor;
    WindowSize expected;
  };
  const WindowSize minimum{880, 600};
  const Case cases[] = {
      {"fits as it is", {1200, 820}, WindowSize{1920, 1080}, {1200, 820}},
      {"the monitor's exact size", {1920, 1080}, WindowSize{1920, 1080}, {1920, 1080}},
      {"larger than a smaller monitor it moved to", {2500, 1400}, WindowSize{1280, 900}, {1280, 900}},
      {"only too wide", {3000, 700}, WindowSize{1280, 900}, {1280, 700}},
      {"below the minimum", {300, 200}, WindowSize{1920, 1080}, {880, 600}},
      {"a monitor smaller than the minimum", {1200, 820}, WindowSize{800, 480}, {800, 480}},
      {"a monitor only lower than the minimum", {1200, 820}, WindowSize{960, 540}, {960, 540}},
      {"below the minimum on a monitor lower than it", {300, 200}, WindowSize{960, 540}, {880, 540}},
      {"no monitor known", {2500, 1400}, std::nullopt, {2500, 1400}},
      {"a monitor without a size", {2500, 1400}, WindowSize{0, 0}, {2500, 1400}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fit_window_size(c.wanted, minimum, c.monitor), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::window_state
