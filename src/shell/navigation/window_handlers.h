#pragma once
// The main window's navigation and new-window handlers: they apply the navigation policy's
// decisions and carry out their effects.

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "navigation/claim_gate.h"
#include "navigation/navigation_guard.h"
#include "platform/application.h"

namespace tidewell::shell {

// What the navigation handler keeps between calls; the window's UI thread alone uses it.
struct NavigationState {
  // The sign-in claim the deep-link handler is loading, shared with it.
  std::shared_ptr<navigation::ClaimGate> claims = std::make_shared<navigation::ClaimGate>();
  // The origins noted as kept out of the window since the current top-level page was answered, so
  // a page that retries a frame of one logs it once.
  std::set<std::string> noted_origins;
};

// Decides `url_text` at `stage` and carries out the decision's effect; true lets the load go on.
bool handle_navigation(const platform::AppHandle& app, NavigationState& state, std::string_view url_text,
                       navigation::NavigationStage stage);

// A page asked for a new window: web and mail links go to the system's handler, nothing else does
// anything. `user_gesture`: the engine's word that the user's gesture started it.
void handle_new_window(std::string_view url_text, bool user_gesture);

// A request that is not a document's navigation, about to leave the window for the service host:
// everything goes but the sign-in claim, which only the shell's own document load may reach.
bool handle_subresource(std::string_view url_text);

}  // namespace tidewell::shell
