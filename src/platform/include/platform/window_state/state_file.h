#pragma once
// Small files the shell keeps about itself (the window's size, its zoom) in a folder of the user's
// named after the application identifier: under the XDG state folder on Linux, under the local
// application data folder on Windows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform {

// $XDG_STATE_HOME/<identifier>/<name> ($HOME/.local/state when the variable is unset);
// <LocalAppData>\<identifier>\<name> on Windows, or empty when the system names no such folder
// (reading and writing an empty path then fail).
std::string state_file_path(std::string_view identifier, std::string_view name);

// The file's text; nullopt when there is no such file; an error when it cannot be read or is larger
// than `max_bytes` (such a file is not one the shell wrote).
Result<std::optional<std::string>> read_state_file(const std::string& path, std::size_t max_bytes);

// Replaces the file's text atomically: the text goes to a new file beside it, flushed to the disk,
// which then takes the old one's place, so a crash or a full disk leaves the old text or the new,
// never a mix, and a failed write leaves the old file whole and no new file behind. Creates the
// folder (private to the user) when needed.
Status write_state_file(const std::string& path, std::string_view text);

}  // namespace tidewell::platform
