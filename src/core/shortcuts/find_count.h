#pragma once
// What the find bar says about the matches: "2 of 5", kept as the user steps through them.
//
// The web view's find controller reports the total only for a new search; a step to the next or
// previous match reports that one match was found. The total is therefore kept from the search,
// and the step moves the position within it (the search wraps around at either end).

#include <string>

namespace tidewell::shortcuts {

struct FindCount {
  unsigned current = 0;  // 1-based; 0 before any match is selected
  unsigned total = 0;
};

enum class FindStep { NewSearch, Next, Previous };

// The count once the controller has reported `matches` (at most `max`) for `step`.
FindCount after_found(FindCount before, FindStep step, unsigned matches);

// "3 of 12", "1 of 1000+" when the controller stopped counting at `max`, "No matches".
std::string find_count_text(FindCount count, unsigned max);

// The widest text find_count_text gives for `max`: the bar keeps room for it, so that nothing
// moves sideways as the count changes.
std::string widest_find_count_text(unsigned max);

}  // namespace tidewell::shortcuts
