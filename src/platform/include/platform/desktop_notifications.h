#pragma once
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform {

// Shows a desktop notification through org.freedesktop.Notifications on the session bus: the
// application name, the title as summary and the body as text, nothing else. The body appears
// exactly as given, also on servers that read markup in it. Any thread; blocks for the bus round
// trips. The error is the bus's own text (for example that no notification server is running).
Status show_desktop_notification(std::string_view title, std::string_view body);

// The body as a markup-reading server must receive it to show `body` as plain text.
std::string escape_notification_markup(std::string_view body);

}  // namespace tidewell::platform
