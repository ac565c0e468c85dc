#pragma once
// How fast the window may open outside programs (the browser, the mail client). Every address a
// page opens outside starts a program and puts a window in front of the user, so a page that opens
// them in a loop, or on a timer, would bury the desktop: one action of the user opens at most one,
// and without the user a page opens one now and then, never a stream of them.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

namespace tidewell::navigation {

// A click or key press counts for an open that follows it within this time: a link's handler and
// the engine's hand-over take milliseconds, a person's next action takes longer.
inline constexpr std::chrono::milliseconds kInputLifetime{1000};
// Without the user's action the window opens outside at most once every few seconds (a page that
// sends itself to its sign-in in the browser, or a mail link it follows) and at most a handful of
// times a minute, counted over every open, asked for or not.
inline constexpr std::chrono::seconds kUnaskedSpacing{5};
inline constexpr std::size_t kUnaskedPerMinute = 3;
// Where the window reports no input of its own (on Windows), the engine's word that a gesture
// started the request is the only sign of the user: it lets one open through per this time. A
// window that reports input reports every click and key before the engine sees it, so there the
// flag adds nothing (and the engine keeps it on for timers a handler starts).
inline constexpr std::chrono::milliseconds kGestureSpacing{1000};

enum class OpenVerdict {
  Open,
  DropFirst,  // the first open dropped in a burst: the one to report
  Drop,       // a later one in the same burst
};

// Used on one thread (the window's UI thread); times come from a steady clock.
class OpenPace {
 public:
  using Clock = std::chrono::steady_clock;

  // The window received a click or a key press of the user's at `now`: the next open within
  // kInputLifetime is the user's. From the first call on the gesture flag no longer counts.
  void user_input(Clock::time_point now);
  // A page asks at `now` to open an address outside; `gesture` is the engine's word that a user's
  // gesture started the request. Open spends the user's action it was allowed on; a burst of
  // dropped opens ends with the next open.
  OpenVerdict open(Clock::time_point now, bool gesture);

 private:
  bool unasked_allowed(Clock::time_point now);

  bool input_reported_ = false;
  std::optional<Clock::time_point> input_;  // the user's last action not yet spent on an open
  std::optional<Clock::time_point> last_open_;
  std::optional<Clock::time_point> last_gesture_open_;
  std::deque<Clock::time_point> opens_;  // every open of the last minute
  bool in_burst_ = false;
};

}  // namespace tidewell::navigation
