#pragma once
// What keeps the window's web view on the service, behind the content rules of content_filter.h: the
// web view's policy and load signals, each handed to the shell's navigation and new-window handlers
// with what the engine tells about the frame at that point.

#include <webkit/webkit.h>

#include <string_view>

#include "platform/window_settings.h"
#include "util/result.h"

namespace tidewell::platform {

// Connects the view's policy, new-window and load signals to `settings.navigation` and
// `settings.new_window`; what they need lives as long as the view.
void attach_navigation_guard(WebKitWebView* view, const WindowSettings& settings);

}  // namespace tidewell::platform
