/*
 * Position arithmetic and wording for the find bar; nothing is stored between calls, so the caller
 * hands the previous count back to after_found.
 */
#include "shortcuts/find_count.h"

namespace tidewell::shortcuts {

FindCount after_found(FindCount before, FindStep step, unsigned matches) {
  if (step == FindStep::NewSearch || before.total == 0) return {matches == 0 ? 0U : 1U, matches};
  // A step ignores `matches` and uses the kept total: with 5 found, Next turns 5 into 1 and
  // Previous turns 1 into 5.
  if (step == FindStep::Next) return {before.current >= before.total ? 1 : before.current + 1, before.total};
  return {before.current <= 1 ? before.total : before.current - 1, before.total};
}

std::string find_count_text(FindCount count, unsigned max) {
  if (count.total == 0) return "No matches";
  const std::string total = count.total >= max ? std::to_string(max) + "+" : std::to_string(count.total);
  return std::to_string(count.current) + " of " + total;
}

std::string widest_find_count_text(unsigned max) {
  const std::string number = std::to_string(max);
  const std::string of = number + " of " + number + "+";
  return of.size() > std::string("No matches").size() ? of : "No matches";
}

}  // namespace tidewell::shortcuts
