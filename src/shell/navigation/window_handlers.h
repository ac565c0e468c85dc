#pragma once
// The main window's navigation and new-window handlers: they apply the navigation policy's
// decisions and carry out their effects.

#include <string_view>

#include "navigation/navigation_guard.h"
#include "platform/application.h"

namespace tidewell::shell {

// Decides `url_text` at `stage`, started by `starter`, and carries out the decision's effect; true lets the load go on.
bool handle_navigation(const platform::AppHandle& app, std::string_view url_text, navigation::NavigationStage stage,
                       navigation::Starter starter);

void handle_new_window(std::string_view url_text, navigation::Starter starter);

}  // namespace tidewell::shell
