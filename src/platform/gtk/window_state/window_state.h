#pragma once
// The window's size, maximised or full-screen state, page zoom and caret browsing: applied when it
// opens, reported when it closes.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/window_settings.h"
#include "window_state/window_state.h"

namespace tidewell::platform {

// Before the window is first shown: opens it at the settings' size fitted to the monitor and to the
// minimum, maximised or full screen when asked.
void restore_window_size(GtkWindow* window, const WindowSettings& settings);

// The window's minimum size on the monitor it most likely opens on: the settings' minimum, no
// larger than that monitor.
window_state::WindowSize minimum_window_size(const WindowSettings& settings);

// Once the window holds its web view: the page opens at the settings' zoom and caret browsing, and
// `settings.closing` is called when the window closes.
void follow_page_state(GtkWindow* window, WebKitWebView* view, const WindowSettings& settings);

}  // namespace tidewell::platform
