#pragma once
// The main window's navigation and new-window handlers: they apply the navigation policy's
// decisions and carry out their effects.

#include <string_view>

#include "platform/application.h"

namespace tidewell {

bool handle_navigation(const platform::AppHandle& app, std::string_view url_text, bool known_top_level);

void handle_new_window(std::string_view url_text);

}  // namespace tidewell
