// The desktop's colour scheme from the settings portal, and the style the window asks for.

#include "appearance/color_scheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tidewell::appearance {
namespace {

// Each value goes through both steps, portal number to scheme and scheme to style. The style has
// three outcomes, true, false and nothing, where nothing leaves the choice to the toolkit's theme.
TEST(ColorScheme, FromThePortal) {
  struct Case {
    std::string name;
    std::uint32_t value;
    ColorScheme scheme;
    std::optional<bool> dark;
  };
  const Case cases[] = {
      {"no preference: the toolkit's theme decides", 0, ColorScheme::NoPreference, std::nullopt},
      {"prefer dark", 1, ColorScheme::PreferDark, true},
      {"prefer light", 2, ColorScheme::PreferLight, false},
      {"a value a later portal may define", 3, ColorScheme::NoPreference, std::nullopt},
      {"the largest value", 0xffffffffU, ColorScheme::NoPreference, std::nullopt},
  };
  // Numbers past 2 must fall back to no preference, up to 0xffffffff, the top of the 32-bit range.
  for (const Case& c : cases) {
    EXPECT_EQ(color_scheme_from_portal(c.value), c.scheme) << c.name;
    EXPECT_EQ(prefer_dark(color_scheme_from_portal(c.value)), c.dark) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::appearance
