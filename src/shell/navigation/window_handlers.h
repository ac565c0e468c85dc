#pragma once
// The main window's navigation and new-window handlers: they apply the navigation policy's
// decisions and carry out their effects.

#include <string_view>

#include "navigation/window_guard.h"
#include "platform/application.h"

namespace tidewell::shell {

// Asks the window's guard about `url_text` at `stage` and carries out the decision's effect; true
// lets the load go on.
bool handle_navigation(const platform::AppHandle& app, navigation::WindowGuard& guard, std::string_view url_text,
                       navigation::NavigationStage stage);

// A page asked for a new window: web and mail links go to the system's handler, nothing else does
// anything. `user_gesture`: the engine's word that the user's gesture started it.
void handle_new_window(std::string_view url_text, bool user_gesture);

// A request that is not a document's navigation, about to leave the window for the service host:
// everything goes but the sign-in claim, which only the shell's own document load may reach.
bool handle_subresource(std::string_view url_text);

}  // namespace tidewell::shell
