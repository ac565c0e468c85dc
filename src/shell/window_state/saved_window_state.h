#pragma once
// The main window's size, maximised state and zoom, kept from one run of the shell to the next in
// a small key file in the user's state folder.

#include <string>
#include <string_view>

#include "window_state/window_state.h"

namespace tidewell::shell {

// Where the state is kept.
std::string window_state_path(std::string_view identifier);

// The saved state, or `defaults` (with one DEBUG line saying why) when there is none or it cannot
// be read.
window_state::WindowState load_window_state(const std::string& path, const window_state::WindowState& defaults);

// Saves `state`, replacing the file atomically; a failure is one WARN line.
void save_window_state(const std::string& path, const window_state::WindowState& state);

}  // namespace tidewell::shell
