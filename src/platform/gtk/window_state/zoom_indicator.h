#pragma once
// The zoom indicator: the page's zoom ("130 %") shown briefly over the page when it changes, as
// browsers show it, so a zoom by accident is noticed and the way back is clear. In the same place,
// entering full screen says how to leave it.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tidewell::platform {

// Puts `view` in an overlay with the indicator and returns the overlay, which takes the view's
// place in the window. The zoom the view has now is not shown; every later change is.
GtkWidget* add_zoom_indicator(WebKitWebView* view);

}  // namespace tidewell::platform
