// Zoom steps and the scroll-wheel zoom.

#include "window_state/zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tidewell::window_state {
namespace {

TEST(Zoom, StepsInAndOut) {
  struct Case {
    std::string name;
    double current;
    double in;
    double out;
  };
  const Case cases[] = {
      {"normal size", 1.0, 1.1, 0.9},        {"a step", 1.5, 1.7, 1.33},
      {"between two steps", 1.15, 1.2, 1.1}, {"a step read back with rounding", 1.1000000000000001, 1.2, 1.0},
      {"the smallest", 0.3, 0.5, 0.3},       {"the largest", 5.0, 5.0, 4.0},
      {"below the range", 0.1, 0.3, 0.3},    {"above the range", 9.0, 5.0, 5.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_in(c.current), c.in) << c.name;
    EXPECT_DOUBLE_EQ(zoom_out(c.current), c.out) << c.name;
  }
}

// Each step out must undo a step in. Multiplying by 1.1 and then by 0.9 would give 0.99 and drift
// further each round.
TEST(Zoom, InThenOutComesBackToNormal) {
  double zoom = kDefaultZoom;
  for (int i = 0; i < 3; ++i) zoom = zoom_in(zoom);
  for (int i = 0; i < 3; ++i) zoom = zoom_out(zoom);
  EXPECT_DOUBLE_EQ(zoom, kDefaultZoom);
}

// Both ends of the range are valid, and so is 1.15, which is no step. NaN needs its own row
// because it compares false with everything, so a test for "too small or too large" would let it
// pass.
TEST(Zoom, ValidFactors) {
  EXPECT_TRUE(is_valid_zoom(kMinZoom));
  EXPECT_TRUE(is_valid_zoom(kMaxZoom));
  EXPECT_TRUE(is_valid_zoom(1.15));
  EXPECT_FALSE(is_valid_zoom(0.0));
  EXPECT_FALSE(is_valid_zoom(-1.0));
  EXPECT_FALSE(is_valid_zoom(5.5));
  EXPECT_FALSE(is_valid_zoom(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(is_valid_zoom(std::numeric_limits<double>::infinity()));
}

// Percentages are rounded, not cut off: 1.2999999999 would otherwise read 129 %. NaN is shown as
// the normal size.
TEST(Zoom, IndicatorText) {
  struct Case {
    std::string name;
    double zoom;
    std::string text;
  };
  const Case cases[] = {
      {"normal size", 1.0, "100 %"},
      {"a step up", 1.1, "110 %"},
      {"a third more, rounded", 1.33, "133 %"},
      {"two thirds, rounded", 0.67, "67 %"},
      {"the smallest", 0.3, "30 %"},
      {"the largest", 5.0, "500 %"},
      {"read back with rounding", 1.2999999999, "130 %"},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), "100 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(zoom_indicator_text(c.zoom), c.text) << c.name;
}

TEST(ScrollZoom, WheelNotchesAndTouchpadFractions) {
  struct Case {
    std::string name;
    std::vector<double> deltas;
    std::vector<int> steps;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Negative deltas are upward and give positive steps. Three times -0.4 makes 1.2: one step, with
  // 0.2 kept for later. After -0.9, the first 0.5 starts again from zero, so the second completes
  // a step out; had the rest been kept, the sum would be only 0.1. A NaN must not enter the sum,
  // or no later motion would ever count.
  const Case cases[] = {
      {"a wheel notch up zooms in", {-1.0}, {1}},
      {"a wheel notch down zooms out", {1.0}, {-1}},
      {"fractions add up to a step", {-0.4, -0.4, -0.4}, {0, 0, 1}},
      {"the remainder carries on", {-0.6, -0.6, -0.6, -0.6}, {0, 1, 0, 1}},
      {"turning back drops what was left", {-0.9, 0.5, 0.5}, {0, 0, -1}},
      {"a fast flick is capped", {-1000.0}, {16}},
      {"no motion", {0.0, 0.0}, {0, 0}},
      {"not a number", {nan, -1.0}, {0, 1}},
  };
  for (const Case& c : cases) {
    // The remainder lives in the object, so each row needs a fresh one.
    ScrollZoom scroll;
    std::vector<int> got;
    for (const double dy : c.deltas) got.push_back(scroll.steps(dy));
    EXPECT_EQ(got, c.steps) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::window_state
