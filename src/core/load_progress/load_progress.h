#pragma once
// The window's load progress indicator: a thin bar along the top of the page while a top-level
// load takes longer than a moment, as browsers show one, gone once the page commits or the load
// fails. A window that shows the old page with nothing moving looks broken (or unchanged) to
// someone who has just pressed a key or clicked a link.

#include <chrono>
#include <string_view>

namespace tidewell::load_progress {

// Loads that commit within this long show no bar: one that flashes for a fast page is noise.
inline constexpr std::chrono::milliseconds kShowAfter{300};

// The least the bar shows once it is there: the engine's first estimate is 0 until the response
// starts, and an empty bar is not seen.
inline constexpr double kLeastFraction = 0.08;

// What assistive technologies call the bar.
inline constexpr std::string_view kAccessibleName = "Loading page";

// The fraction the bar shows for the engine's estimate (0 to 1).
constexpr double shown_fraction(double estimate) {
  if (!(estimate >= kLeastFraction)) return kLeastFraction;  // NaN too
  return estimate > 1.0 ? 1.0 : estimate;
}

}  // namespace tidewell::load_progress
