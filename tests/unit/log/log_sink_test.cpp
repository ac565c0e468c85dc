#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "log/log.h"
#include "log/sink.h"

namespace tidewell::log {
namespace {

// One process-wide sink exists for the whole test binary, so everything about installation is one test.
TEST(LogSink, OneInstallationAndWholeLinesFromManyThreads) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);

  warn("before installation");  // dropped: no sink yet

  LogSettings settings;
  settings.filter = Filter::from_environment("info");
  settings.colour = false;
  ASSERT_TRUE(install_log_sink(settings, out).ok());
  EXPECT_FALSE(install_log_sink(settings, out).ok()) << "a second sink must be refused";

  EXPECT_FALSE(enabled(Level::Debug));
  debug("not written");

  constexpr int kLines = 2000;
  const std::string long_value(300, 'x');
  auto writer = [&](const char* who) {
    for (int i = 0; i < kLines; ++i) warn("thread line", {{"url", who}, {"error", long_value}});
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();

  std::rewind(out);
  const std::regex whole(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN tidewell_desktop_lib: thread line url=[ab] error=x{300})");
  int count = 0;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    std::string line(buffer);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    ++count;
  }
  EXPECT_EQ(count, 2 * kLines);
}

}  // namespace
}  // namespace tidewell::log
