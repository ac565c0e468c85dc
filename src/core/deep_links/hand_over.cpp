#include "deep_links/hand_over.h"

namespace tidewell::deep_links {

ClaimOutcome claim_outcome(HandOverAnswer answer, const std::optional<std::string>& refused_link,
                           std::string_view detail, int attempt, int max_attempts) {
  switch (answer) {
    case HandOverAnswer::Accepted:
      // A launch whose link was refused here went over as a plain one: the running shell shows its
      // window, and the link is still reported as refused.
      if (refused_link) return {false, Launch::Refused, false, *refused_link};
      return {false, Launch::HandedOver, false, {}};
    case HandOverAnswer::Refused: return {false, Launch::Refused, true, "the running shell refused the link"};
    case HandOverAnswer::Gone:
      // Its holder ended in the meantime: the name may be free now.
      if (attempt + 1 < max_attempts) return {true, Launch::Alone, false, {}};
      return {false, Launch::Alone, false, "the running shell went away"};
    case HandOverAnswer::Unreachable:
      // A shell runs that this launch could not reach: never a second one beside it.
      return {false, Launch::Refused, false, "the running shell did not answer: " + std::string(detail)};
    case HandOverAnswer::AnotherUser:
      // Whoever took the name first is not this user's shell and must not be handed links, which
      // carry sign-in codes; ending here would leave the user with no window at all.
      return {false, Launch::Alone, false, "another user holds the single-shell name"};
  }
  return {false, Launch::Refused, false, "unknown hand-over answer"};
}

}  // namespace tidewell::deep_links
