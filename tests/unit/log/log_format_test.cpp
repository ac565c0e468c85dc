#include <gtest/gtest.h>

#include "log/format.h"

namespace tidewell::log {
namespace {

using namespace std::chrono;

// 2026-03-04T05:06:07.0891239Z: the seventh fraction digit must be truncated, not rounded.
Clock::time_point fixed_time() {
  return sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7} +
         duration_cast<Clock::duration>(nanoseconds{89123900});
}

TEST(LogFormat, TimeIsUtcWithMicrosecondsTruncated) {
  EXPECT_EQ(format_time(fixed_time()), "2026-03-04T05:06:07.089123Z");
  EXPECT_EQ(format_time(std::nullopt), "<unknown time>");
}

struct LineCase {
  const char* name;
  Level level;
  std::string_view message;
  std::initializer_list<Field> fields;
  bool colour;
  std::string expected;
};

TEST(LogFormat, LinesMatchByteForByte) {
  const std::string t = "2026-03-04T05:06:07.089123Z";
  const LineCase cases[] = {
      {"warn with two fields, plain",
       Level::Warn,
       "no downloads directory",
       {{"url", "https://app.example/a.pdf"}, {"error", "not found"}},
       false,
       t + "  WARN tidewell_desktop_lib: no downloads directory url=https://app.example/a.pdf error=not found\n"},
      {"no fields ends after the message",
       Level::Info,
       "notification stream connected",
       {},
       false,
       t + "  INFO tidewell_desktop_lib: notification stream connected\n"},
      {"debug with status, plain",
       Level::Debug,
       "notification stream: not connected",
       {{"status", "401 Unauthorized"}},
       false,
       t + " DEBUG tidewell_desktop_lib: notification stream: not connected status=401 Unauthorized\n"},
      {"debug with status, coloured",
       Level::Debug,
       "notification stream: not connected",
       {{"status", "401 Unauthorized"}},
       true,
       "\x1b[2m" + t +
           "\x1b[0m \x1b[34mDEBUG\x1b[0m \x1b[2mtidewell_desktop_lib:\x1b[0m "
           "notification stream: not connected \x1b[3mstatus\x1b[0m\x1b[2m=\x1b[0m401 Unauthorized\n"},
      {"level colours",
       Level::Trace,
       "m",
       {},
       true,
       "\x1b[2m" + t + "\x1b[0m \x1b[35mTRACE\x1b[0m \x1b[2mtidewell_desktop_lib:\x1b[0m m\n"},
      {"info colour",
       Level::Info,
       "m",
       {},
       true,
       "\x1b[2m" + t + "\x1b[0m \x1b[32m INFO\x1b[0m \x1b[2mtidewell_desktop_lib:\x1b[0m m\n"},
      {"warn colour",
       Level::Warn,
       "m",
       {},
       true,
       "\x1b[2m" + t + "\x1b[0m \x1b[33m WARN\x1b[0m \x1b[2mtidewell_desktop_lib:\x1b[0m m\n"},
      {"error colour",
       Level::Error,
       "m",
       {},
       true,
       "\x1b[2m" + t + "\x1b[0m \x1b[31mERROR\x1b[0m \x1b[2mtidewell_desktop_lib:\x1b[0m m\n"},
      {"control characters in a value cannot split the line",
       Level::Warn,
       "notification stream: bad payload",
       {{"error", "bad\nline\r\x1b[31m\t"}},
       false,
       t + "  WARN tidewell_desktop_lib: notification stream: bad payload error=bad\\nline\\r\\x1b[31m\\t\n"},
      {"C1 controls, as characters or as stray bytes, are escaped too",
       Level::Warn,
       "notification stream: bad payload",
       {{"error",
         "csi\xC2\x9B"
         "31m nel\xC2\x85 stray\x9B"
         "0m \xE2\x82\xAC\xC2\xA0\xFF"}},
       false,
       t + "  WARN tidewell_desktop_lib: notification stream: bad payload error=csi\\u009b31m nel\\u0085 "
           "stray\\x9b0m \xE2\x82\xAC\xC2\xA0\xFF\n"},
      {"non-ASCII stays as it is",
       Level::Warn,
       "could not open download",
       {{"path", "/home/u/Downloads/résumé\xEF\xBF\xBD.pdf"}},
       false,
       t + "  WARN tidewell_desktop_lib: could not open download path=/home/u/Downloads/résumé\xEF\xBF\xBD.pdf\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_line(fixed_time(), c.level, kTarget, c.message, c.fields, c.colour), c.expected) << c.name;
  }
}

// A value past the cap is cut at a character boundary and the cut says how much was left out; one
// event stays one bounded line whatever a page puts in a URL.
TEST(LogFormat, LongValuesAreCut) {
  const std::string prefix = "tel:";
  struct Case {
    std::string name;
    std::string value;
    std::string kept;
  };
  const std::string as(kMaxValueBytes, 'A');
  // "é" is two bytes; placed across the cap it is dropped whole.
  const std::string across = std::string(kMaxValueBytes - 1, 'A') + "\xC3\xA9" + "tail";
  const Case cases[] = {
      {"at the cap", as, as},
      {"200 KB", std::string(200000, 'A'), as + "...[cut " + std::to_string(200000 - kMaxValueBytes) + " bytes]"},
      {"a character across the cap", across, std::string(kMaxValueBytes - 1, 'A') + "...[cut 6 bytes]"},
  };
  for (const auto& c : cases) {
    const std::string line =
        format_line(std::nullopt, Level::Warn, kTarget, "blocked an unsupported navigation", {{"url", c.value}}, false);
    EXPECT_EQ(line, "<unknown time>  WARN tidewell_desktop_lib: blocked an unsupported navigation url=" + c.kept + "\n")
        << c.name;
  }
}

TEST(LogFormat, UnknownTimeAndForeignTarget) {
  EXPECT_EQ(format_line(std::nullopt, Level::Warn, "Gtk", "msg", {}, false), "<unknown time>  WARN Gtk: msg\n");
}

}  // namespace
}  // namespace tidewell::log
