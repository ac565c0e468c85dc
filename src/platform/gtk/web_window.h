#pragma once
// GTK/WebKit construction of a web-view window; internal to the platform layer.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <string_view>

#include "gtk/common/gobject_ptr.h"
#include "platform/window_settings.h"
#include "util/result.h"

namespace tidewell::platform {

// A network session whose data and cache live under the XDG data and cache homes in a folder named
// after `identifier`, with cookies kept in SQLite so a sign-in survives a restart.
Result<GObjectPtr<WebKitNetworkSession>> make_network_session(std::string_view identifier);

// Builds and presents the window; GTK owns it (the application keeps it alive until it is closed).
// The start page loads once the window's content rules are ready; `fail` is called instead when they
// cannot be made.
Result<GtkWindow*> build_web_window(GtkApplication* app, WebKitNetworkSession* session, const WindowSettings& settings,
                                    std::function<void(const std::string&)> fail);

// The window's web view (the window holds it below the find bar, not as its direct child).
WebKitWebView* web_view_of(GtkWindow* window);

// Starts loading `url` in the window's web view, or makes it the first page of a view still being made.
Status navigate_web_window(GtkWindow* window, const std::string& url);

}  // namespace tidewell::platform
