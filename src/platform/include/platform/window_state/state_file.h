#pragma once
// Small files the shell keeps about itself (the window's size, its zoom) under the user's XDG state
// folder, in a folder named after the application identifier.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform {

// $XDG_STATE_HOME/<identifier>/<name> ($HOME/.local/state when the variable is unset).
std::string state_file_path(std::string_view identifier, std::string_view name);

// The file's text; nullopt when there is no such file; an error when it cannot be read or is larger
// than `max_bytes` (such a file is not one the shell wrote).
Result<std::optional<std::string>> read_state_file(const std::string& path, std::size_t max_bytes);

// Replaces the file's text atomically: the text goes to a new file beside it, which is then renamed
// over the old one, so a crash or a full disk leaves the old text or the new, never a mix. Creates
// the folder (private to the user) when needed.
Status write_state_file(const std::string& path, std::string_view text);

}  // namespace tidewell::platform
