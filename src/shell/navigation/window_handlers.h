#pragma once
// The main window's navigation and new-window handlers: they apply the navigation policy's
// decisions and carry out their effects.

#include <string_view>

#include "navigation/navigation_guard.h"
#include "platform/application.h"

namespace tidewell {

// Decides `url_text` at `stage`, started by `starter`, and carries out the decision's effect; true lets the load go on.
bool handle_navigation(const platform::AppHandle& app, std::string_view url_text, NavigationStage stage,
                       Starter starter);

void handle_new_window(std::string_view url_text, Starter starter);

}  // namespace tidewell
