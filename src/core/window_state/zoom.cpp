#include "window_state/zoom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tidewell::window_state {
namespace {

// The steps of common browsers, from a third to five times the normal size.
constexpr std::array kSteps{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0, 4.0, 5.0};

// Factors closer than this count as equal: a factor read back from text may differ in the last bits.
constexpr double kSame = 1e-6;

constexpr double kMaxStepsAtOnce = static_cast<double>(kSteps.size());

}  // namespace

double zoom_in(double current) {
  for (const double step : kSteps) {
    if (step > current + kSame) return step;
  }
  return kSteps.back();
}

double zoom_out(double current) {
  for (auto step = kSteps.rbegin(); step != kSteps.rend(); ++step) {
    if (*step < current - kSame) return *step;
  }
  return kSteps.front();
}

bool is_valid_zoom(double zoom) { return std::isfinite(zoom) && zoom >= kMinZoom - kSame && zoom <= kMaxZoom + kSame; }

std::string zoom_indicator_text(double zoom) {
  if (!std::isfinite(zoom)) zoom = kDefaultZoom;
  const long percent = std::lround(std::clamp(zoom, 0.0, kMaxZoom * 10) * 100);
  // A space before the sign, as the SI writes it and as the narrow indicator reads best.
  return std::to_string(percent) + " %";
}

int ScrollZoom::steps(double dy) {
  if (!std::isfinite(dy)) return 0;
  // Turning back starts afresh: what was left over belongs to the other direction (the pending
  // amount has the opposite sign of the deltas that built it).
  if (dy != 0 && pending_ != 0 && (dy > 0) == (pending_ > 0)) pending_ = 0;
  pending_ -= dy;
  // No gesture needs more steps at once than the range has; the cap also keeps the cast in range.
  const double whole = std::clamp(std::trunc(pending_), -kMaxStepsAtOnce, kMaxStepsAtOnce);
  pending_ = std::fmod(pending_, 1.0);
  return static_cast<int>(whole);
}

}  // namespace tidewell::window_state
