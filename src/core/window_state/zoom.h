#pragma once
// Page zoom: the steps that Ctrl+plus and Ctrl+minus move through, as in browsers.

#include <string>

namespace tidewell::window_state {

inline constexpr double kDefaultZoom = 1.0;
inline constexpr double kMinZoom = 0.3;
inline constexpr double kMaxZoom = 5.0;

// The next step above (or below) `current`; `current` itself at the end of the range. A factor
// between two steps (kept from elsewhere) moves to the neighbouring step, never past it.
double zoom_in(double current);
double zoom_out(double current);

// Whether `zoom` is a factor the window may be shown at.
bool is_valid_zoom(double zoom);

// What the zoom indicator shows for `zoom`: the percentage, rounded, as "130 %".
std::string zoom_indicator_text(double zoom);

// Turns scroll-wheel motion into zoom steps. A wheel reports whole notches; a touchpad reports
// fractions of one, which add up until they make a step, so a slow swipe zooms as a wheel does.
class ScrollZoom {
 public:
  // `dy` is the vertical scroll delta (negative is up, away from the user, which zooms in). The
  // result is the number of steps to zoom: positive in, negative out.
  int steps(double dy);

 private:
  double pending_ = 0.0;
};

}  // namespace tidewell::window_state
