/*
 * Keeps the main window's state in a file between runs, joining the platform's file access to the
 * window_state parser and formatter. Loading gives the caller a usable state whatever happens, and
 * saving reports a failure only in the log.
 */
#include "window_state/saved_window_state.h"

#include "log/log.h"
#include "platform/window_state/state_file.h"
#include "text/utf8.h"

namespace tidewell::shell {
namespace {

// Far more than the four lines the shell writes; a larger file is not one it wrote.
constexpr std::size_t kMaxStateBytes = std::size_t{16} * 1024;

}  // namespace

std::string window_state_path(std::string_view identifier) {
  return platform::state_file_path(identifier, "window-state");
}

window_state::WindowState load_window_state(const std::string& path, const window_state::WindowState& defaults) {
  auto read = platform::read_state_file(path, kMaxStateBytes);
  if (!read) {
    // A path is raw bytes on Linux and need not be UTF-8, so it is repaired for the log only; the
    // read used it unchanged.
    log::debug("window state not restored", {{"path", text::replace_invalid_utf8(path)}, {"error", read.error()}});
    return defaults;
  }
  // The read succeeded but found no file, which is told apart from a failed read.
  if (!read.value()) {
    log::debug("window state not restored", {{"path", text::replace_invalid_utf8(path)}, {"error", "no saved state"}});
    return defaults;
  }
  auto state = window_state::parse_window_state(*read.value(), defaults);
  if (!state) {
    log::debug("window state not restored", {{"path", text::replace_invalid_utf8(path)}, {"error", state.error()}});
    // A parse error gives up the whole file.
    return defaults;
  }
  return state.value();
}

void save_window_state(const std::string& path, const window_state::WindowState& state) {
  if (const Status written = platform::write_state_file(path, window_state::format_window_state(state)); !written) {
    log::warn("could not save window state", {{"path", text::replace_invalid_utf8(path)}, {"error", written.error()}});
  }
}

}  // namespace tidewell::shell
