#pragma once
// The desktop entry that makes the desktop start the shell, for its menu and for its link schemes.

#include <span>
#include <string>
#include <string_view>

namespace tidewell::deep_links {

// The entry from the one template the packaged entry is made from too: `exec_line` is the Exec
// value as it stands (already quoted, see desktop_entry_exec), `schemes` the URL schemes it opens.
std::string desktop_entry(std::string_view exec_line, std::span<const std::string> schemes);

}  // namespace tidewell::deep_links
