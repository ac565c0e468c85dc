#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include "log/log.h"
#include "log/repeat_limit.h"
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
  // Each line its own message: the same one again would meet the limit on repeats.
  auto writer = [&](const char* who) {
    for (int i = 0; i < kLines; ++i) {
      const std::string message = std::string("thread line ") + who + std::to_string(i);
      warn(message, {{"url", who}, {"error", long_value}});
    }
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();

  // One message again and again: the sink asks the limit on repeats about each line.
  constexpr int kRepeats = 40;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kRepeats; ++i) warn("repeated line");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);

  std::rewind(out);
  const std::regex whole(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN tidewell_desktop_lib: thread line ([ab])\d+ url=\1 error=x{300})");
  const std::regex repeated(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN tidewell_desktop_lib: repeated line)");
  const std::regex left_out(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN tidewell_desktop_lib: left out repeated log lines )"
      R"(status=\d+ error=tidewell_desktop_lib: repeated line)");
  int count = 0;
  long repeats = 0;
  char buffer[1024];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    std::string line(buffer);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    if (std::regex_match(line, repeated)) {
      ++repeats;
    } else {
      ASSERT_TRUE(std::regex_match(line, whole) || std::regex_match(line, left_out)) << line;
      if (std::regex_match(line, whole)) ++count;
    }
  }
  EXPECT_EQ(count, 2 * kLines);
  // Five a second at most, whatever the loop took.
  EXPECT_GE(repeats, static_cast<long>(kRepeatsPerWindow));
  EXPECT_LE(repeats, static_cast<long>(kRepeatsPerWindow) * (seconds.count() + 1));
}

}  // namespace
}  // namespace tidewell::log
