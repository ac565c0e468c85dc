#pragma once
// A page's window.print(): the engine's print dialog opens only when the shell's print handler
// lets it.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

namespace tidewell::platform {

// Connects the view's print signal: each page's request asks `allow` and shows the engine's print
// dialog only on true; never while a dialog of `window` is on screen (the window's own Print
// command's included). Without a handler no page's request shows one.
void attach_print_guard(GtkWindow* window, WebKitWebView* view, std::function<bool()> allow);

}  // namespace tidewell::platform
