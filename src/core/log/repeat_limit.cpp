#include "log/repeat_limit.h"

#include <algorithm>

namespace tidewell::log {

RepeatDecision RepeatLimit::line(std::string_view target, std::string_view message, Clock::time_point now) {
  RepeatDecision decision;
  // Every message whose second is over leaves: with its count, when lines were left out. So a count
  // is written at the next line of any message, not only at the next of its own, which may never come.
  std::erase_if(followed_, [&](Followed& f) {
    if (now - f.since < kRepeatWindow) return false;
    if (f.left_out > 0) decision.left_out.push_back({std::move(f.target), std::move(f.message), f.left_out});
    return true;
  });
  const auto same = std::find_if(followed_.begin(), followed_.end(),
                                 [&](const Followed& f) { return f.target == target && f.message == message; });
  if (same != followed_.end()) {
    if (same->written < kRepeatsPerWindow) {
      ++same->written;
      decision.write = true;
    } else {
      ++same->left_out;
    }
    return decision;
  }
  if (followed_.size() >= kMaxFollowedMessages) {
    const auto oldest = std::min_element(followed_.begin(), followed_.end(),
                                         [](const Followed& a, const Followed& b) { return a.since < b.since; });
    if (oldest->left_out > 0) {
      decision.left_out.push_back({std::move(oldest->target), std::move(oldest->message), oldest->left_out});
    }
    followed_.erase(oldest);
  }
  followed_.push_back({std::string(target), std::string(message), now, 1, 0});
  decision.write = true;
  return decision;
}

std::vector<LeftOut> RepeatLimit::flush() {
  std::vector<LeftOut> out;
  for (Followed& f : followed_) {
    if (f.left_out > 0) out.push_back({std::move(f.target), std::move(f.message), f.left_out});
  }
  followed_.clear();
  return out;
}

}  // namespace tidewell::log
