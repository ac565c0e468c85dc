/*
 * Replays short timelines of user input and print calls against a PrintGate and compares the
 * verdicts with a table. A row's steps go through run(), which keeps one gate for the whole row,
 * so a verdict depends on the steps before it. Inputs yield no verdict, so a row expects as many
 * verdicts as it has prints.
 */
#include "navigation/print_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::navigation {
namespace {

using Clock = PrintGate::Clock;

struct Step {
  double at;  // seconds after a fixed point
  enum { Input, Print } what;
};

std::vector<PrintVerdict> run(const std::vector<Step>& steps) {
  PrintGate gate;
  std::vector<PrintVerdict> out;
  for (const Step& step : steps) {
    // The cast drops what is finer than a clock tick.
    const auto t =
        Clock::time_point{} + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at));
    if (step.what == Step::Input) {
      gate.user_input(t);
    } else {
      out.push_back(gate.print(t));
    }
  }
  return out;
}

constexpr auto O = PrintVerdict::Open;
// The first refusal in a run of them, as against the later ones marked R: three prints at load
// give F, R, R.
constexpr auto F = PrintVerdict::RefuseFirst;
constexpr auto R = PrintVerdict::Refuse;

TEST(PrintGate, Verdicts) {
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<PrintVerdict> expected;
  };
  const Case cases[] = {
      {"at load, with no action of the user", {{0, Step::Print}}, {F}},
      {"a loop at load", {{0, Step::Print}, {0.01, Step::Print}, {0.02, Step::Print}}, {F, R, R}},
      {"a click's handler prints", {{1, Step::Input}, {1.02, Step::Print}}, {O}},
      {"a key's handler prints", {{1, Step::Input}, {1.9, Step::Print}}, {O}},
      {"too long after the click", {{1, Step::Input}, {2.1, Step::Print}}, {F}},
      {"a loop in the click's handler: one dialog",
       {{1, Step::Input}, {1.01, Step::Print}, {1.02, Step::Print}, {1.03, Step::Print}},
       {O, F, R}},
      {"each click prints once",
       {{1, Step::Input}, {1.01, Step::Print}, {5, Step::Print}, {6, Step::Input}, {6.01, Step::Print}},
       {O, F, O}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.steps), c.expected) << c.name;
}

}  // namespace
}  // namespace tidewell::navigation
