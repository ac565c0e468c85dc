#pragma once
// The application user model ID of an unpackaged program: set for the process, it groups the
// program's windows on the taskbar and names the sender of its toasts; registered for the user
// (HKEY_CURRENT_USER\Software\Classes\AppUserModelId\<ID>), it gives the toasts the program's
// name and icon.

#include <string>
#include <string_view>

#include "util/result.h"
#include "win32/deep_links/scheme_registration.h"

namespace tidewell::platform::win32 {

// The icon file the toasts show, shipped beside the executable (as tidewell.exe's build and its
// installer put it).
inline constexpr std::string_view kToastIconFileName = "tidewell.png";

// Sets the process's explicit application user model ID. Before the first window, which takes
// the ID it finds.
Status use_app_user_model_id(std::string_view app_user_model_id);

// The process's explicit application user model ID; an error when none was set.
Result<std::string> current_app_user_model_id();

// Registers the ID for the user with its display name and the icon at `icon_path`; values that
// already hold what they should are left alone.
Result<Registration> register_app_user_model_id(std::string_view app_user_model_id, std::string_view display_name,
                                                std::string_view icon_path);

// The path of the toasts' icon beside `executable_path`.
std::string toast_icon_path(std::string_view executable_path);

}  // namespace tidewell::platform::win32
