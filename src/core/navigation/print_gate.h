#pragma once
// When a page's window.print() may open the print dialog. The dialog is modal and takes the
// window from the user, so a page that prints at load or in a loop would hold the window: it opens
// only for the print the user's own action asked for, a click or key press just before, once per
// action. (A dialog over one already open is the window's to refuse: it knows its dialogs.) The
// shell's own Print command is the user's action itself and does not pass here.

#include <chrono>
#include <optional>

namespace tidewell::navigation {

// A print follows the click or key that asked for it within the page's handler; a second is long.
inline constexpr std::chrono::milliseconds kPrintAfterInput{1000};

enum class PrintVerdict {
  Open,
  RefuseFirst,  // the first refused in a run of refusals: the one to report
  Refuse,       // a later one of the same run
};

// Used on one thread (the window's UI thread); times come from a steady clock.
class PrintGate {
 public:
  using Clock = std::chrono::steady_clock;

  // The window received a click or key press of the user's at `now`.
  void user_input(Clock::time_point now);
  // A page calls window.print() at `now`. Open spends the action it was allowed on. A run of
  // refusals ends with the next open.
  PrintVerdict print(Clock::time_point now);

 private:
  std::optional<Clock::time_point> input_;  // the user's last action not yet spent on a print
  bool refusing_ = false;
};

}  // namespace tidewell::navigation
