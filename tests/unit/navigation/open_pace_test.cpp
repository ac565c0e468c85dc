/*
 * Replays timed clicks and page opens against OpenPace and compares the verdicts, which limit how
 * often a page may open something outside. Times are made up and passed in, so nothing sleeps and
 * results do not depend on the machine's speed. The helpers build step lists, run() feeds them in
 * order to one pace, and the tests compare either the full list of verdicts or the number that
 * opened.
 */
#include "navigation/open_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::navigation {
namespace {

using Clock = OpenPace::Clock;

// One step of a run: the user's click or key at a time, or a page's open asked at a time with or
// without the engine's gesture flag.
struct Step {
  double at;  // seconds after a fixed point
  enum { Input, Open, GestureOpen } what;
};

Clock::time_point at(double seconds) {
  return Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// What each open of `steps` got.
std::vector<OpenVerdict> run(const std::vector<Step>& steps) {
  // One pace serves the whole run, because each verdict depends on earlier steps; a fresh one per
  // call keeps cases apart.
  OpenPace pace;
  std::vector<OpenVerdict> out;
  for (const Step& step : steps) {
    // Inputs yield no verdict, so expected lists hold one entry per open: six steps with three
    // clicks give three.
    if (step.what == Step::Input) {
      pace.user_input(at(step.at));
    } else {
      out.push_back(pace.open(at(step.at), step.what == Step::GestureOpen));
    }
  }
  return out;
}

std::vector<Step> opens_every(double first, double spacing, int count, bool gesture = false) {
  std::vector<Step> steps;
  // Each time is computed from the first rather than added up, so rounding errors do not pile up
  // over a long run.
  for (int i = 0; i < count; ++i) steps.push_back({first + spacing * i, gesture ? Step::GestureOpen : Step::Open});
  return steps;
}

// Puts an input 10 ms before the first open; the list must not be empty, since front() is read.
std::vector<Step> after_click(std::vector<Step> steps) {
  steps.insert(steps.begin(), {steps.front().at - 0.01, Step::Input});
  return steps;
}

std::size_t opened(const std::vector<OpenVerdict>& verdicts) {
  std::size_t n = 0;
  for (const OpenVerdict v : verdicts) n += v == OpenVerdict::Open ? 1 : 0;
  return n;
}

constexpr auto O = OpenVerdict::Open;
constexpr auto F = OpenVerdict::DropFirst;
constexpr auto D = OpenVerdict::Drop;

TEST(OpenPace, Verdicts) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<OpenVerdict> expected;
  };
  // The numbers follow from the spacing. Opens 0.2 s apart pass at index 0 and again at index 25,
  // which is 5 s later. Opens 5 s apart pass at 0, 5 and 10 s, and the one at 15 s is the fourth
  // within a minute and is dropped; 20 s apart, the open at 0 no longer counts by 60 s. DropFirst
  // marks the start of a run of drops, Drop the rest.
  const Case cases[] = {
      {"a click, then a loop in its handler: the first opens, one report",
       after_click(opens_every(1, 0.001, 4)),
       {O, F, D, D}},
      {"three clicks on three links, quickly",
       {{1, Step::Input},
        {1.01, Step::Open},
        {1.3, Step::Input},
        {1.31, Step::Open},
        {1.6, Step::Input},
        {1.61, Step::Open}},
       {O, O, O}},
      {"a click's open comes late: unasked, and spaced from nothing", {{1, Step::Input}, {2.5, Step::Open}}, {O}},
      {"a click does not carry over to a second open a second later",
       {{1, Step::Input}, {1.01, Step::Open}, {2.2, Step::Open}},
       {O, F}},
      {"without the user: once, then again only after the spacing",
       opens_every(0, 0.2, 31),
       {O, F, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, D, O, F, D, D, D, D}},
      {"without the user: at most a handful a minute", opens_every(0, 5, 5), {O, O, O, F, D}},
      {"the minute slides", opens_every(0, 20, 5), {O, O, O, O, O}},
      {"the gesture flag does not count once the window reports input",
       {{0, Step::Input}, {0.01, Step::GestureOpen}, {0.02, Step::GestureOpen}, {1.5, Step::GestureOpen}},
       {O, F, D}},
      {"where no input is reported, the gesture flag lets one through per second",
       {{0, Step::GestureOpen},
        {0.001, Step::GestureOpen},
        {0.5, Step::GestureOpen},
        {1.2, Step::GestureOpen},
        {2.4, Step::GestureOpen}},
       {O, F, D, O, O}},
      {"an input before an open in the future of its clock does not count",
       {{2, Step::Input}, {1, Step::Open}, {1.1, Step::Open}},
       {O, F}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.expected) << c.name;
}

TEST(OpenPace, FloodsStayWithinThePace) {
  // A timer chain after a click (50 ms for a second) and a page's 200 ms timer for six seconds.
  EXPECT_EQ(opened(run(after_click(opens_every(1, 0.05, 20)))), 1U);
  // Thirty opens span 0 to 5.8 s, so just those at 0 and 5 s pass.
  EXPECT_EQ(opened(run(opens_every(0, 0.2, 30))), 2U);
  // Clicks keep working after a flood was dropped.
  std::vector<Step> steps = opens_every(0, 0.01, 10);
  steps.push_back({0.5, Step::Input});
  steps.push_back({0.51, Step::Open});
  // The last open comes about half a second after the flood's first, far inside the spacing, so it
  // passes on the strength of its click.
  EXPECT_EQ(run(steps).back(), O);
}

}  // namespace
}  // namespace tidewell::navigation
