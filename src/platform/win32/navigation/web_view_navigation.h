#pragma once
// The web view's navigation events mapped onto the window's navigation and new-window handlers:
// the answer cancels the navigation or lets it go, and a request for a new window is always
// handled, so the runtime never opens one.

#include <string_view>

#include "platform/window_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// NavigationStarting of the top-level document (`top_level`) or of a frame inside it.
//
// `awaiting_error_page`: the shell has just shown its error page, a document made from a string,
// whose load the runtime reports like any other, under about:blank or a data: address. The first
// top-level start after that is that load and goes ahead without the navigation policy (which
// refuses data: at the top); the flag is cleared by whatever top-level start comes first. Only
// the service's and the listed origins' documents can be in the window to start one in between.
HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level, bool* awaiting_error_page = nullptr);

// NewWindowRequested: handled on every path, with no window given, so the runtime opens none.
HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args);

}  // namespace tidewell::platform::win32
