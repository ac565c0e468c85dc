/*
 * Plays sequences of find steps through after_found, handing each returned FindCount to the next
 * call, and checks the text that find_count_text makes of it. The position and the total live only
 * in that count, so the steps of a row must run in order and each row starts from a fresh one.
 */
#include "shortcuts/find_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::shortcuts {
namespace {

TEST(FindCount, StepsKeepTheTotalAndWrapAround) {
  struct Step {
    FindStep step;
    // A new search reports its total, but a later step reports 1 even when the total is 3, so that
    // number must not replace the total.
    unsigned reported;  // what the controller reports for it
    std::string shown;
  };
  const struct {
    std::string name;
    std::vector<Step> steps;
  } cases[] = {
      {"next and previous keep the search's total",
       {{FindStep::NewSearch, 3, "1 of 3"},
        {FindStep::Next, 1, "2 of 3"},
        {FindStep::Next, 1, "3 of 3"},
        {FindStep::Next, 1, "1 of 3"},
        {FindStep::Previous, 1, "3 of 3"},
        {FindStep::Previous, 1, "2 of 3"}}},
      {"a new search starts again",
       {{FindStep::NewSearch, 2, "1 of 2"}, {FindStep::Next, 1, "2 of 2"}, {FindStep::NewSearch, 5, "1 of 5"}}},
      {"nothing found", {{FindStep::NewSearch, 0, "No matches"}, {FindStep::Next, 0, "No matches"}}},
      {"the controller stops counting at the limit",
       {{FindStep::NewSearch, 1000, "1 of 1000+"}, {FindStep::Previous, 1, "1000 of 1000+"}}},
  };
  for (const auto& c : cases) {
    FindCount count;
    for (const Step& step : c.steps) {
      count = after_found(count, step.step, step.reported);
      EXPECT_EQ(find_count_text(count, 1000), step.shown) << c.name;
      // No shown text may be longer, in bytes, than the one given as the widest for the same
      // limit.
      EXPECT_LE(find_count_text(count, 1000).size(), widest_find_count_text(1000).size()) << c.name;
    }
  }
}

}  // namespace
}  // namespace tidewell::shortcuts
