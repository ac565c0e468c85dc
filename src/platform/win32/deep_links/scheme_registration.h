#pragma once
// The registration of a URL scheme under the current user's classes
// (HKEY_CURRENT_USER\Software\Classes\<scheme>), which needs no administrator.

#include <string>
#include <string_view>
#include <vector>

#include "deep_links/deep_links.h"
#include "util/result.h"

namespace tidewell::platform::win32 {

// The full path of this process's executable.
Result<std::string> running_executable_path();

enum class Registration {
  Written,
  AlreadyThere,  // every value already held what it should: nothing was written
};

// Writes `values` (text values under HKEY_CURRENT_USER), unless every one already holds what it
// should: a start of the shell then does not rewrite the user's registry each time.
Result<Registration> write_user_values(const std::vector<deep_links::RegistryValue>& values);

// Makes `executable_path` the handler of `scheme` (the values windows_scheme_registration lists).
// Values that already point at this executable are left as they are, so a start of the shell does
// not rewrite the user's registry each time.
Result<Registration> register_scheme(std::string_view scheme, std::string_view identifier,
                                     std::string_view executable_path);

}  // namespace tidewell::platform::win32
