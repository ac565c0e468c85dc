/*
 * Checks what a launch does after trying to hand its link to a shell that already runs. From that
 * shell's answer, a link refused on this side and the attempt number, claim_outcome decides
 * whether to try again. If not, it settles how the launch goes on, whether the running shell is
 * asked to show its window, and which error is reported.
 */
#include "deep_links/hand_over.h"

#include <gtest/gtest.h>

namespace tidewell::deep_links {
namespace {

struct Case {
  const char* name;
  HandOverAnswer answer;
  std::optional<std::string> refused_link;
  // Counts from 0, so 2 is the last try: a holder that went away means a retry at 0 and 1, and
  // running alone at 2.
  int attempt;  // of 3
  // In order: retry, launch, present_running_shell, error.
  ClaimOutcome expected;
};

TEST(HandOver, ClaimOutcome) {
  // Turns an accepted hand-over from HandedOver into Refused, with this text as the error. When
  // the running shell refuses too, its own reason is reported instead.
  const std::string refused = "the link is too long to hand over";
  const Case cases[] = {
      {"the running shell took the link",
       HandOverAnswer::Accepted,
       std::nullopt,
       0,
       {false, Launch::HandedOver, false, ""}},
      {"the running shell took the plain launch a refused link became: still refused, already shown",
       HandOverAnswer::Accepted,
       refused,
       0,
       {false, Launch::Refused, false, refused}},
      {"the running shell refused the link: it is asked to show its window",
       HandOverAnswer::Refused,
       std::nullopt,
       0,
       {false, Launch::Refused, true, "the running shell refused the link"}},
      {"refused, with the link refused here as well",
       HandOverAnswer::Refused,
       refused,
       0,
       {false, Launch::Refused, true, "the running shell refused the link"}},
      {"the holder went away: take the name again",
       HandOverAnswer::Gone,
       std::nullopt,
       0,
       {true, Launch::Alone, false, ""}},
      {"the holder went away on the second try: again",
       HandOverAnswer::Gone,
       std::nullopt,
       1,
       {true, Launch::Alone, false, ""}},
      {"the holder went away on the last try: alone",
       HandOverAnswer::Gone,
       std::nullopt,
       2,
       {false, Launch::Alone, false, "the running shell went away"}},
      {"a holder that does not answer: never a second shell",
       HandOverAnswer::Unreachable,
       std::nullopt,
       0,
       {false, Launch::Refused, false, "the running shell did not answer: timed out"}},
      {"not reached on the last try either: never a second shell",
       HandOverAnswer::Unreachable,
       refused,
       2,
       {false, Launch::Refused, false, "the running shell did not answer: timed out"}},
      {"another user holds the name: run alone",
       HandOverAnswer::AnotherUser,
       std::nullopt,
       0,
       {false, Launch::Alone, false, "another user holds the single-shell name"}},
      {"another user holds the name, the link refused here: alone all the same",
       HandOverAnswer::AnotherUser,
       refused,
       2,
       {false, Launch::Alone, false, "another user holds the single-shell name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row passes "timed out", but only the Unreachable rows expect it, after "the running
    // shell did not answer: ". The others check that it stays out of their errors.
    const ClaimOutcome outcome = claim_outcome(c.answer, c.refused_link, "timed out", c.attempt, 3);
    EXPECT_EQ(outcome.retry, c.expected.retry);
    // With a retry the launch is not settled yet, so the other fields of those rows are
    // placeholders and are not compared.
    if (!c.expected.retry) {
      EXPECT_EQ(outcome.launch, c.expected.launch);
      EXPECT_EQ(outcome.present_running_shell, c.expected.present_running_shell);
      EXPECT_EQ(outcome.error, c.expected.error);
    }
  }
}

}  // namespace
}  // namespace tidewell::deep_links
