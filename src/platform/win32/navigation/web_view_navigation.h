#pragma once
// The web view's navigation events mapped onto the window's navigation and new-window handlers:
// the answer cancels the navigation or lets it go, and a request for a new window is always
// handled, so the runtime never opens one.

#include <string_view>

#include "platform/window_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// NavigationStarting of the top-level document (`top_level`) or of a frame inside it.
HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level);

// NewWindowRequested: handled on every path, with no window given, so the runtime opens none.
HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args);

}  // namespace tidewell::platform::win32
