#pragma once
// WebKit's download signals turned into the window's download events; internal to the platform
// layer.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>

#include "platform/window_settings.h"

namespace tidewell::platform {

// Gives the web view the download handler of its window (owned by the view from now on), and makes
// a response the view cannot show a download. A view without a handler takes no downloads.
void attach_download_handler(GtkWidget* view, std::function<bool(DownloadEvent&)> handler);

// Routes every download of the session to the handler of the web view that started it.
void route_downloads(WebKitNetworkSession* session);

}  // namespace tidewell::platform
