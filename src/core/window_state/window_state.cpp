/*
 * Turns a window state into key file text and back, and fits window sizes to a monitor. The parser
 * walks the text line by line over a copy of the defaults and hands each known value to a small
 * typed parser; the first error ends the read and gets its line number on the way out. The fitting
 * functions are separate from the file format and work on plain sizes.
 */
#include "window_state/window_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "window_state/zoom.h"

namespace tidewell::window_state {
namespace {

constexpr std::string_view kGroup = "Window";
// The file holds six short lines; anything much larger is not ours.
constexpr std::size_t kMaxFileBytes = std::size_t{16} * 1024;
// No monitor is wider or taller than this many logical pixels; a larger size is a damaged file.
constexpr int kMaxDimension = 100000;

// Strips spaces and tabs only; text made of nothing else comes back empty.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The whole value must be digits: for "1200px" from_chars stops at the p, so the end check rejects
// it. A number too big for an int is reported through the error code, and 100000 is the largest
// that passes.
Result<int> parse_dimension(std::string_view key, std::string_view value) {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || number <= 0 || number > kMaxDimension) {
    return Error{std::string(key) + " is not a size in pixels: " + std::string(value)};
  }
  return number;
}

// The match is exact, so "True" or an empty value is an error.
Result<bool> parse_flag(std::string_view key, std::string_view value) {
  // The spellings GLib's key files accept for booleans.
  if (value == "true" || value == "1") return true;
  if (value == "false" || value == "0") return false;
  return Error{std::string(key) + " is not true or false: " + std::string(value)};
}

// from_chars also reads "inf" and "nan" as numbers; is_valid_zoom turns those away along with
// factors out of range.
Result<double> parse_zoom(std::string_view value) {
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || !is_valid_zoom(number)) {
    return Error{"zoom is not a zoom factor: " + std::string(value)};
  }
  return number;
}

std::string line_error(std::size_t number, std::string_view what) {
  return "line " + std::to_string(number) + ": " + std::string(what);
}

}  // namespace

std::string format_window_state(const WindowState& state) {
  char zoom[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double,
  // such as 1.1. It adds no terminating null, hence the string built from the end pointer.
  const auto written = std::to_chars(zoom, zoom + sizeof zoom, state.zoom);
  const std::string zoom_text = written.ec == std::errc() ? std::string(zoom, written.ptr) : "1";
  return "[" + std::string(kGroup) + "]\nwidth=" + std::to_string(state.size.width) +
         "\nheight=" + std::to_string(state.size.height) + "\nmaximized=" + (state.maximized ? "true" : "false") +
         "\nzoom=" + zoom_text + "\nfull_screen=" + (state.full_screen ? "true" : "false") +
         "\ncaret_browsing=" + (state.caret_browsing ? "true" : "false") + "\n";
}

Result<WindowState> parse_window_state(std::string_view text, const WindowState& defaults) {
  if (text.size() > kMaxFileBytes) return Error{"the file is larger than a window state can be"};
  // Starting from the defaults is what lets a missing key keep its value. When a key is repeated,
  // the last one wins.
  WindowState state = defaults;
  bool in_group = false;
  bool seen_group = false;
  // Kept apart from in_group: a key before the first group is an error, while a key inside a
  // foreign group is skipped.
  bool any_group = false;
  std::size_t line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that remains.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Must come before trim, which does not strip a carriage return and would leave it on the
    // value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // The length check rejects "[]", a group without a name.
      if (line.back() != ']' || line.size() < 3) return Error{line_error(line_number, "a broken group line")};
      in_group = line.substr(1, line.size() - 2) == kGroup;
      seen_group = seen_group || in_group;
      any_group = true;
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return Error{line_error(line_number, "neither a group nor a key")};
    if (!any_group) return Error{line_error(line_number, "a key before any group")};
    // Lines of other groups have still had to contain an equals sign by this point, but their
    // values go unchecked.
    if (!in_group) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "width" || key == "height") {
      auto dimension = parse_dimension(key, value);
      if (!dimension) return Error{line_error(line_number, dimension.error())};
      (key == "width" ? state.size.width : state.size.height) = dimension.value();
    } else if (key == "maximized" || key == "full_screen" || key == "caret_browsing") {
      auto flag = parse_flag(key, value);
      if (!flag) return Error{line_error(line_number, flag.error())};
      (key == "maximized"     ? state.maximized
       : key == "full_screen" ? state.full_screen
                              : state.caret_browsing) = flag.value();
    } else if (key == "zoom") {
      auto zoom = parse_zoom(value);
      if (!zoom) return Error{line_error(line_number, zoom.error())};
      state.zoom = zoom.value();
    }
  }
  // An empty text also ends here, so it is an error and does not yield the defaults.
  if (!seen_group) return Error{"no [" + std::string(kGroup) + "] group"};
  return state;
}

WindowSize fit_minimum_size(WindowSize minimum, std::optional<WindowSize> monitor) {
  if (!monitor || monitor->width <= 0 || monitor->height <= 0) return minimum;
  return {std::min(minimum.width, monitor->width), std::min(minimum.height, monitor->height)};
}

WindowSize fit_window_size(WindowSize wanted, WindowSize minimum, std::optional<WindowSize> monitor) {
  // The minimum is cut to the monitor first, or raising to it below could push the size past the
  // screen. With 1200x820 wanted, a minimum of 880x600 and a monitor of 800x500, both come down to
  // 800x500.
  minimum = fit_minimum_size(minimum, monitor);
  WindowSize fitted = wanted;
  if (monitor && monitor->width > 0 && monitor->height > 0) {
    fitted.width = std::min(fitted.width, monitor->width);
    fitted.height = std::min(fitted.height, monitor->height);
  }
  // Raising comes after capping, so the minimum has the last word: 500x700 wanted on a large
  // monitor with that same minimum opens at 880x700.
  fitted.width = std::max(fitted.width, minimum.width);
  fitted.height = std::max(fitted.height, minimum.height);
  return fitted;
}

}  // namespace tidewell::window_state
