#include "appearance/color_scheme.h"

namespace tidewell::appearance {

ColorScheme color_scheme_from_portal(std::uint32_t value) {
  switch (value) {
    case 1: return ColorScheme::PreferDark;
    case 2: return ColorScheme::PreferLight;
    default: return ColorScheme::NoPreference;
  }
}

std::optional<bool> prefer_dark(ColorScheme scheme) {
  switch (scheme) {
    case ColorScheme::PreferDark: return true;
    case ColorScheme::PreferLight: return false;
    case ColorScheme::NoPreference: break;
  }
  return std::nullopt;
}

}  // namespace tidewell::appearance
