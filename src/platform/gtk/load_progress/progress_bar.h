#pragma once
// The load progress bar over the top of the page (see load_progress/load_progress.h).

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tidewell::platform {

// Adds the bar to `overlay`, which holds `view`. The bar is armed at once: the window's first
// load is under way (or waits for the content rules) from the moment the window exists.
void add_load_progress(GtkOverlay* overlay, WebKitWebView* view);

}  // namespace tidewell::platform
