#pragma once
// Watches a web view for what its recovery handler needs to know (failed top-level loads, commits,
// the end of its web process, the network coming back) and carries out what the handler decides.
// Internal to the platform layer.

#include <webkit/webkit.h>

#include "platform/window_settings.h"

namespace tidewell::platform {

// Connects before the window's navigation policy, so that a reload or history step onto the error
// page becomes a retry instead of a navigation to the error page's address. Without a handler the
// view keeps WebKit's own behaviour.
void attach_page_recovery(WebKitWebView* view, decltype(WindowSettings::page_recovery) handler);

}  // namespace tidewell::platform
