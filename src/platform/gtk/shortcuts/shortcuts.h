#pragma once
// The window's keyboard shortcuts, as in browsers, and Ctrl+scroll zoom.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tidewell::platform {

// Installs the shortcuts on `window`, acting on `view` and the window's `find_bar`.
void attach_shortcuts(GtkWindow* window, WebKitWebView* view, GtkWidget* find_bar);

}  // namespace tidewell::platform
