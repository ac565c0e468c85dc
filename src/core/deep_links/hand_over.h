#pragma once
// One shell per user: how a launch that found the shell's name taken ends, whatever carries the
// hand-over (the session bus on Linux, a named pipe on Windows). The backends find out what the
// running shell answered; what that means for this launch is decided here, once.

#include <optional>
#include <string>
#include <string_view>

namespace tidewell::deep_links {

// How a launch ends up once it has tried to become the user's shell.
enum class Launch {
  First,       // this process is the user's shell now
  HandedOver,  // a running shell took this launch: this process has nothing more to do
  Refused,     // a shell runs but this launch's link did not reach it (see the claim's error); the
               // running shell was asked to show its window where it could be, and this process is
               // not to run
  Alone,       // no shell of this user could be reached and the name could not be taken: this
               // process runs without the single-shell lock (see the claim's error)
};

// What became of handing this launch to whoever holds the name.
enum class HandOverAnswer {
  Accepted,     // the running shell took it
  Refused,      // the running shell answered that it does not take the link
  Gone,         // nobody holds the name any more: its holder ended after this launch found it taken
  Unreachable,  // the name is held but its holder did not answer (busy, too slow, a failure): it
                // may well be this user's shell
  AnotherUser,  // the name is held by another user, positively: it is not this user's shell
};

struct ClaimOutcome {
  bool retry = false;  // try to take the name again; the other fields do not apply
  Launch launch = Launch::Alone;
  // Ask the running shell to show its window, as a plain launch does: it refused the link, and the
  // user who launched still gets a window.
  bool present_running_shell = false;
  std::string error;  // empty when the launch went where it should
  friend bool operator==(const ClaimOutcome&, const ClaimOutcome&) = default;
};

// `refused_link`: why this launch's own link was refused before it was sent (the hand-over then
// carried a plain launch). `detail`: the transport's words for an Unreachable holder. `attempt`
// counts from 0 up to `max_attempts`, the number of times the name is tried.
ClaimOutcome claim_outcome(HandOverAnswer answer, const std::optional<std::string>& refused_link,
                           std::string_view detail, int attempt, int max_attempts);

}  // namespace tidewell::deep_links
