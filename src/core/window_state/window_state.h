#pragma once
// What the window is left at when it closes (size, maximised or full screen, page zoom, caret
// browsing) and the small key file
// that keeps it until the next start.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::window_state {

struct WindowSize {
  int width = 0;  // logical pixels
  int height = 0;

  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowState {
  WindowSize size;         // the size when neither maximised nor full screen
  bool maximized = false;  // whether the window was maximised
  double zoom = 1.0;       // the page zoom factor
  bool full_screen = false;
  bool caret_browsing = false;  // a movable caret in the page's text (F7), for keyboard reading

  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The key file's text for `state`: one [Window] group, numbers written without the locale.
std::string format_window_state(const WindowState& state);

// Reads the key file's text. A key left out keeps its value from `defaults`; unknown groups and
// keys are skipped (a later version may add some). Anything else that is not a group line, a
// key=value line, a comment or blank, or a value out of its range, makes the whole file an error:
// a half-read file must not place a window off the screen or at a size no one chose.
Result<WindowState> parse_window_state(std::string_view text, const WindowState& defaults);

// The window's minimum on the monitor (when known): `minimum`, no larger than the monitor. On a
// screen smaller than the minimum (a laptop's at 200 %) the screen wins: a window taller than the
// screen has its bottom cut off even when maximised.
WindowSize fit_minimum_size(WindowSize minimum, std::optional<WindowSize> monitor);

// The size to open the window at: `wanted`, no larger than the monitor (when known) and never
// below the window's minimum on that monitor (fit_minimum_size).
WindowSize fit_window_size(WindowSize wanted, WindowSize minimum, std::optional<WindowSize> monitor);

}  // namespace tidewell::window_state
