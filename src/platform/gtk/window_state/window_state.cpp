#include "gtk/window_state/window_state.h"

#include <functional>
#include <optional>

#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

using window_state::WindowSize;
using window_state::WindowState;

constexpr const char* kClosingKey = "tidewell-window-closing";

struct Closing {
  WebKitWebView* view;  // the window's child: it lives as long as the window
  std::function<void(const WindowState&)> report;
};

// The monitor a new window most likely opens on. Before the window is shown it has none; the
// display's first monitor is the primary one on X11 and the only one in most sessions.
std::optional<WindowSize> likely_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  g_object_unref(monitor);
  return WindowSize{area.width, area.height};
}

gboolean on_close_request(GtkWindow* window, gpointer data) noexcept {
  auto* closing = static_cast<Closing*>(data);
  try {
    WindowState left;
    // GTK keeps the default size in step with the user's resizing while the window is neither
    // maximised nor full screen: it is the size to come back to.
    gtk_window_get_default_size(window, &left.size.width, &left.size.height);
    left.maximized = gtk_window_is_maximized(window);
    left.full_screen = gtk_window_is_fullscreen(window);
    left.zoom = webkit_web_view_get_zoom_level(closing->view);
    left.caret_browsing = webkit_settings_get_enable_caret_browsing(webkit_web_view_get_settings(closing->view));
    closing->report(left);
  } catch (...) {
    log::log_caught("window close request");
  }
  return FALSE;  // the window closes in any case
}

}  // namespace

window_state::WindowSize minimum_window_size(const WindowSettings& settings) {
  return window_state::fit_minimum_size({settings.min_width, settings.min_height}, likely_monitor());
}

void restore_window_size(GtkWindow* window, const WindowSettings& settings) {
  const WindowSize size = window_state::fit_window_size({settings.width, settings.height},
                                                        {settings.min_width, settings.min_height}, likely_monitor());
  gtk_window_set_default_size(window, size.width, size.height);
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.full_screen) gtk_window_fullscreen(window);
}

void follow_page_state(GtkWindow* window, WebKitWebView* view, const WindowSettings& settings) {
  webkit_web_view_set_zoom_level(view, settings.zoom);
  webkit_settings_set_enable_caret_browsing(webkit_web_view_get_settings(view), settings.caret_browsing);
  if (settings.closing) {
    auto* closing =
        attach_owned(G_OBJECT(window), kClosingKey, std::make_unique<Closing>(Closing{view, settings.closing}));
    g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), closing);
  }
}

}  // namespace tidewell::platform
