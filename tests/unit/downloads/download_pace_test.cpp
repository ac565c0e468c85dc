/*
 * Drives DownloadPace with made-up time points, so the tests neither sleep nor depend on the real
 * clock. Each answer depends on the calls before it, so every sequence gets its own object and its
 * times go forward.
 */
#include "downloads/download_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::downloads {
namespace {

using namespace std::chrono_literals;
using Clock = DownloadPace::Clock;

// Starts at the given seconds after a fixed point; what each start got.
std::vector<StartPace> starts(const std::vector<double>& seconds) {
  DownloadPace pace;
  std::vector<StartPace> out;
  const Clock::time_point zero{};
  for (const double s : seconds) {
    out.push_back(pace.start(zero + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s))));
  }
  return out;
}

TEST(DownloadPace, StartsPerMinute) {
  constexpr auto A = StartPace::Allowed;
  constexpr auto F = StartPace::CancelledFirst;
  constexpr auto C = StartPace::Cancelled;
  struct Case {
    std::string name;
    std::vector<double> at;
    std::vector<StartPace> expected;
  };
  // In the last case the start at 60 finds nine allowed ones, 1 to 9, in the past minute; the
  // refused one at 10 does not count. At 60.5 there are ten again, and since a start was allowed
  // in between, the refusal is a first one again.
  const Case cases[] = {
      {"a person's pace", {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}, {A, A, A, A, A, A, A, A, A, A, A, A}},
      {"a loop: the eleventh and later are cancelled, one report",
       {0, .05, .1, .15, .2, .25, .3, .35, .4, .45, .5, .55, .6},
       {A, A, A, A, A, A, A, A, A, A, F, C, C}},
      {"the window slides: a minute after the first, one more",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, 60.5},
       {A, A, A, A, A, A, A, A, A, A, F, A, F}},
  };
  for (const Case& c : cases) EXPECT_EQ(starts(c.at), c.expected) << c.name;
}

TEST(DownloadPace, OpensAreSpaced) {
  DownloadPace pace;
  const Clock::time_point zero{};
  EXPECT_TRUE(pace.may_open(zero));
  EXPECT_FALSE(pace.may_open(zero + 50ms));
  EXPECT_FALSE(pace.may_open(zero + 4999ms));
  EXPECT_TRUE(pace.may_open(zero + 5s));
  // A refused open does not push the next one back.
  EXPECT_FALSE(pace.may_open(zero + 9s));
  // Five seconds after the open granted at 5 s; counted from the refusal at 9 s it would have to
  // wait until 14 s.
  EXPECT_TRUE(pace.may_open(zero + 10s));
}

}  // namespace
}  // namespace tidewell::downloads
