#pragma once
// The desktop's colour scheme, as the settings portal reports it (org.freedesktop.appearance
// color-scheme), and what the window makes of it: GNOME and KDE keep the user's choice of a dark
// or light style there, and the page's prefers-color-scheme should match it.

#include <cstdint>
#include <optional>

namespace tidewell::appearance {

enum class ColorScheme { NoPreference, PreferDark, PreferLight };

// The portal's value: 0 no preference, 1 prefer dark, 2 prefer light. Any other value is one a later
// portal may define; it is read as no preference, as the portal's documentation asks.
ColorScheme color_scheme_from_portal(std::uint32_t value);

// Whether the window asks for the dark style. Without a preference (or without a portal) the
// toolkit's own setting and theme decide, so a dark GTK theme still makes a dark page.
std::optional<bool> prefer_dark(ColorScheme scheme);

}  // namespace tidewell::appearance
