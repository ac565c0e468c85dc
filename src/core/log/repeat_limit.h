#pragma once
// How often one message may be written. A page can make the shell log an event as fast as its
// script runs (a frame navigating to a blocked address in a loop wrote 15,425 lines, 33 MB, in 5 s):
// each line is bounded, their number is bounded here. Past the limit a message's lines are counted
// instead of written, and the count is written once, as its own event, when the message's second
// is over. Decisions over values and the time given: the sink holds one and asks it about each line.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::log {

// Five lines of one message a second: more than any event of the shell repeats when nobody forces
// it (a reconnect, a download cancelled, a load failing happen a few times a minute at most), and few
// enough that a loop gives at most five lines and one count a second, about 12 KiB of 2 KiB values.
inline constexpr std::size_t kRepeatsPerWindow = 5;
inline constexpr std::chrono::milliseconds kRepeatWindow{1000};
// The messages followed at once. The shell's own events are a few dozen; a library's lines carry
// their details in the message, so each text is one message, and past this many the one seen
// longest ago is let go (its count written first).
inline constexpr std::size_t kMaxFollowedMessages = 64;

// The message "left out repeated log lines" stands for: `count` lines of `target`'s `message`.
struct LeftOut {
  std::string target;
  std::string message;
  std::uint64_t count = 0;
  friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

struct RepeatDecision {
  std::vector<LeftOut> left_out;  // to be written first, in this order
  bool write = false;             // whether this line is written
};

class RepeatLimit {
 public:
  using Clock = std::chrono::steady_clock;

  // A line of `message` from `target` at `now` (never earlier than the last call's).
  RepeatDecision line(std::string_view target, std::string_view message, Clock::time_point now);

  // The counts not written yet, as when the process ends; afterwards nothing is counted.
  std::vector<LeftOut> flush();

 private:
  struct Followed {
    std::string target;
    std::string message;
    Clock::time_point since;  // the first line of its current window
    std::size_t written = 0;
    std::uint64_t left_out = 0;
  };
  std::vector<Followed> followed_;
};

}  // namespace tidewell::log
