#include <gtest/gtest.h>

#include "log/filter.h"

namespace tidewell::log {
namespace {

struct FilterCase {
  const char* name;
  const char* variable;  // nullptr: unset
  Level level;
  std::string_view target;
  bool passes;
};

TEST(LogFilter, Directives) {
  const FilterCase cases[] = {
      {"unset: warn passes", nullptr, Level::Warn, kTarget, true},
      {"unset: info passes", nullptr, Level::Info, kTarget, true},
      {"unset: debug dropped", nullptr, Level::Debug, kTarget, false},
      {"empty behaves like unset", "", Level::Debug, kTarget, false},
      {"target debug enables our debug", "tidewell_desktop_lib=debug", Level::Debug, kTarget, true},
      {"target directive covers longer names", "tidewell=debug", Level::Debug, kTarget, true},
      {"target directive leaves other targets out", "tidewell_desktop_lib=debug", Level::Warn, "Gtk", false},
      {"most specific wins over bare level", "warn,tidewell_desktop_lib=debug", Level::Debug, kTarget, true},
      {"bare level for other targets", "warn,tidewell_desktop_lib=debug", Level::Info, "GLib-GIO", false},
      {"more specific may be stricter", "debug,tidewell_desktop_lib=warn", Level::Info, kTarget, false},
      {"level names ignore case", "DEBUG", Level::Debug, kTarget, true},
      {"off disables", "off", Level::Error, kTarget, false},
      {"trace lets everything through", "trace", Level::Trace, "WebKit", true},
      {"spaces around directives", " warn , tidewell_desktop_lib = debug ", Level::Debug, kTarget, true},
      {"unparseable level falls back to info", "tidewell_desktop_lib=loud", Level::Info, kTarget, true},
      {"unparseable falls back: debug dropped", "tidewell_desktop_lib=loud", Level::Debug, kTarget, false},
      {"one bad directive spoils all", "debug,=warn", Level::Debug, kTarget, false},
      {"invalid UTF-8 falls back", "debug\xff", Level::Debug, kTarget, false},
      {"a target does not prefix-match a shorter name", "tidewell_desktop_lib_extra=trace", Level::Debug, kTarget,
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Filter::from_environment(c.variable).allows(c.level, c.target), c.passes) << c.name;
  }
}

TEST(LogFilter, MostVerboseLevelGatesFormatting) {
  EXPECT_EQ(Filter::from_environment(nullptr).most_verbose(), static_cast<int>(Level::Info));
  EXPECT_EQ(Filter::from_environment("warn,tidewell_desktop_lib=debug").most_verbose(), static_cast<int>(Level::Debug));
  EXPECT_GT(Filter::from_environment("off").most_verbose(), static_cast<int>(Level::Error));
}

}  // namespace
}  // namespace tidewell::log
