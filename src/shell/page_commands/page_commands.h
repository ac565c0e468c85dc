#pragma once
// Commands the hosted pages invoke over the page command bridge. The access policy allows the
// notification command from the service's own pages in the window `main`; everything else is
// refused, silently (the page's promise is rejected).

#include <string_view>

#include "platform/application.h"
#include "platform/window_settings.h"

namespace tidewell::shell {

void handle_page_command(const platform::AppHandle& app, std::string_view window_label, std::string_view command,
                         std::string_view args_json, const platform::PageCommandSender& sender,
                         platform::WindowSettings::PageReply reply);

}  // namespace tidewell::shell
