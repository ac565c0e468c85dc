// How often one message is written, on virtual time: five lines of a message a second, the rest
// counted, each count written once its second is over (at the next line of any message, or at the
// end). Nothing here sleeps.

#include "log/repeat_limit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "log/log.h"

namespace tidewell::log {
namespace {

using std::chrono::milliseconds;

// A line of `message` (from `target`, ours when empty) at `at` ms.
struct Step {
  int at;
  std::string message;
  std::string target;
};

// What the limit made of a line: its counts first, each "message+N" ("target/message+N" for a
// target not ours), then the message when it is written or "-" when it is left out.
std::string counted(const LeftOut& left_out) {
  const std::string target = left_out.target == kTarget ? "" : left_out.target + "/";
  return target + left_out.message + "+" + std::to_string(left_out.count);
}

std::string outcome(const RepeatDecision& decision, const std::string& message) {
  std::string out;
  for (const LeftOut& left_out : decision.left_out) out += counted(left_out) + " ";
  return out + (decision.write ? message : "-");
}

std::vector<Step> repeated(const std::string& message, int from, int every, int count) {
  std::vector<Step> out;
  for (int i = 0; i < count; ++i) out.push_back({from + i * every, message, ""});
  return out;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `token` `count` times, each followed by a space.
std::string times(const std::string& token, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += token + " ";
  return out;
}

struct RepeatCase {
  const char* name;
  std::vector<Step> steps;
  std::string outcomes;  // one per step, separated by spaces
  std::string at_end;    // what flush gives afterwards
};

TEST(LogRepeatLimit, Lines) {
  const RepeatCase cases[] = {
      {"five lines of a message in a second are all written", repeated("a", 0, 199, 5), "a a a a a", ""},
      {"the sixth and later in the same second are counted", repeated("a", 0, 100, 8), "a a a a a - - -", "a+3"},
      {"the first line after the second writes the count, then itself",
       repeated("a", 0, 100, 7) + repeated("a", 1000, 1, 1), "a a a a a - - a+2 a", ""},
      {"the second starts at the message's first line, not on the clock's",
       repeated("a", 900, 10, 6) + repeated("a", 1899, 1, 1) + repeated("a", 1900, 1, 1), "a a a a a - - a+2 a", ""},
      {"another message is counted on its own", repeated("a", 0, 10, 6) + repeated("b", 70, 10, 2), "a a a a a - b b",
       "a+1"},
      {"a count is written at the next line of another message once its second is over",
       repeated("a", 0, 10, 9) + repeated("b", 1500, 1, 1), "a a a a a - - - - a+4 b", ""},
      {"a second over without lines left out writes no count", repeated("a", 0, 10, 5) + repeated("a", 1000, 10, 2),
       "a a a a a a a", ""},
      {"a flood gives five lines and one count a second", repeated("a", 0, 50, 60),
       times("a", 5) + times("-", 15) + "a+15 " + times("a", 5) + times("-", 15) + "a+15 " + times("a", 5) +
           times("-", 14) + "-",
       "a+15"},
      {"the same text from two targets is two messages",
       repeated("a", 0, 1, 6) + std::vector<Step>{{10, "a", "WebKit"}, {11, "a", "WebKit"}}, "a a a a a - a a", "a+1"},
      {"counts are written in the order their messages came",
       repeated("a", 0, 1, 6) + repeated("b", 10, 1, 7) + repeated("c", 2000, 1, 1),
       "a a a a a - b b b b b - - a+1 b+2 c", ""},
  };
  for (const auto& c : cases) {
    RepeatLimit limit;
    const auto start = RepeatLimit::Clock::time_point{} + std::chrono::hours(1);
    std::string got;
    for (const Step& step : c.steps) {
      const std::string target = step.target.empty() ? std::string(kTarget) : step.target;
      if (!got.empty()) got += " ";
      got += outcome(limit.line(target, step.message, start + milliseconds(step.at)), step.message);
    }
    EXPECT_EQ(got, c.outcomes) << c.name;
    std::string at_end;
    for (const LeftOut& left_out : limit.flush()) at_end += (at_end.empty() ? "" : " ") + counted(left_out);
    EXPECT_EQ(at_end, c.at_end) << c.name;
    EXPECT_TRUE(limit.flush().empty()) << c.name << ": a second flush";
  }
}

// Messages past those followed at once: the one seen longest ago is let go, its count written
// first; the shell's memory for messages stays bounded however many a library makes up.
TEST(LogRepeatLimit, FollowsABoundedNumberOfMessages) {
  RepeatLimit limit;
  const auto start = RepeatLimit::Clock::time_point{} + std::chrono::hours(1);
  for (std::size_t i = 0; i < kRepeatsPerWindow + 2; ++i) {
    EXPECT_EQ(limit.line("WebKit", "first", start).write, i < kRepeatsPerWindow);
  }
  for (std::size_t i = 1; i < kMaxFollowedMessages; ++i) {
    const auto decision = limit.line("WebKit", "text " + std::to_string(i), start + milliseconds(1));
    EXPECT_TRUE(decision.write && decision.left_out.empty()) << i;
  }
  const auto decision = limit.line("WebKit", "one more", start + milliseconds(2));
  EXPECT_TRUE(decision.write);
  EXPECT_EQ(decision.left_out, (std::vector<LeftOut>{{"WebKit", "first", 2}}));
  // "first" is new again: written, and nothing of it is counted any more.
  EXPECT_TRUE(limit.line("WebKit", "first", start + milliseconds(3)).write);
  EXPECT_TRUE(limit.flush().empty());
}

}  // namespace
}  // namespace tidewell::log
