#pragma once
// What a Windows toast is made of: the XML document the notification platform renders (the toast
// schema's ToastGeneric template) and the per-user registration of the application user model ID
// that names the sender of an unpackaged program's toasts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deep_links/deep_links.h"

namespace tidewell::notifications {

// A toast shows at most two lines of its title and four of its text; the rest is never seen. The
// texts are cut (in code points, with an ellipsis) well past that, so that a page or the stream
// cannot hand the notification platform an arbitrarily large document.
inline constexpr std::size_t kMaxToastTitleCodePoints = 256;
inline constexpr std::size_t kMaxToastBodyCodePoints = 1024;

// The toast's launch argument, which the notification platform hands back with a click: it names
// the notification among the ones this process showed.
std::string toast_launch_argument(std::uint64_t notification_id);

// The toast document for a notification: the title and the body as two texts, each exactly as
// given but made fit for XML 1.0 (invalid UTF-8 replaced with U+FFFD, the characters XML 1.0 does
// not allow removed, & < > " ' escaped, cut to the limits above), and the launch argument.
std::string toast_xml(std::string_view title, std::string_view body, std::string_view launch);

// What registering `app_user_model_id` for the current user writes (under HKEY_CURRENT_USER): the
// name and the icon the notification platform shows for the sender of the toasts.
std::vector<deep_links::RegistryValue> windows_toast_registration(std::string_view app_user_model_id,
                                                                  std::string_view display_name,
                                                                  std::string_view icon_path);

}  // namespace tidewell::notifications
