#pragma once
// The page command bridge: the global page interface through which the window's top-level page
// invokes native commands, and the notification page script that uses it.

#include <webkit/webkit.h>

#include "platform/window_settings.h"

namespace tidewell::platform {

// Adds the page scripts and the bridge's message handler to `content` for `view`, answering
// commands through `settings.page_command`, and turns away WebKit's own notification permission
// requests (the page script is the only way to a notification).
void attach_page_bridge(WebKitUserContentManager* content, WebKitWebView* view, const WindowSettings& settings);

}  // namespace tidewell::platform
