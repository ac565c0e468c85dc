/*
 * Tries unspent input first, then the gesture flag, then the unasked pace; an open let through by
 * any of them counts against later unasked ones.
 */
#include "navigation/open_pace.h"

namespace tidewell::navigation {

void OpenPace::user_input(Clock::time_point now) {
  input_ = now;
  input_reported_ = true;
}

bool OpenPace::unasked_allowed(Clock::time_point now) {
  while (!opens_.empty() && now - opens_.front() >= std::chrono::minutes(1)) opens_.pop_front();
  if (last_open_ && now - *last_open_ < kUnaskedSpacing) return false;
  // With opens at 0, 5 and 10 seconds, one at 15 is refused; at 60 the first has expired and one
  // passes.
  return opens_.size() < kUnaskedPerMinute;
}

OpenVerdict OpenPace::open(Clock::time_point now, bool gesture) {
  bool allowed = false;
  if (input_ && now >= *input_ && now - *input_ < kInputLifetime) {
    // One open per action: a loop in the click's handler gets the first.
    input_.reset();
    allowed = true;
  } else if (gesture && !input_reported_ && (!last_gesture_open_ || now - *last_gesture_open_ >= kGestureSpacing)) {
    last_gesture_open_ = now;
    allowed = true;
  } else {
    allowed = unasked_allowed(now);
  }
  // A drop records no time, so a page that keeps asking does not lengthen its own wait.
  if (!allowed) {
    if (in_burst_) return OpenVerdict::Drop;
    in_burst_ = true;
    return OpenVerdict::DropFirst;
  }
  while (!opens_.empty() && now - opens_.front() >= std::chrono::minutes(1)) opens_.pop_front();
  opens_.push_back(now);
  last_open_ = now;
  in_burst_ = false;
  return OpenVerdict::Open;
}

}  // namespace tidewell::navigation
