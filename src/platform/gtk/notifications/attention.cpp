#include "gtk/notifications/attention.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace tidewell::platform {
namespace {

void set_urgency(GtkWindow* window, bool urgent) {
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  // GTK 4.18 deprecates its X11 calls as a whole, this one without a replacement: GTK has no
  // "demands attention" of its own, and on Wayland there is nothing to set (the compositor decides
  // from the notification). The X11 urgency hint is still what X11 window managers and task bars
  // read, so the call stays, exempt from the deprecation warning here only. Remove it with the X11
  // backend.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_x11_surface_set_urgency_hint(surface, urgent);
  G_GNUC_END_IGNORE_DEPRECATIONS
#else
  static_cast<void>(window);
  static_cast<void>(urgent);
#endif
}

void on_active_changed(GObject* window, GParamSpec*, gpointer) noexcept {
  if (gtk_window_is_active(GTK_WINDOW(window))) set_urgency(GTK_WINDOW(window), false);
}

}  // namespace

void want_attention_unless_focused(GtkWindow* window) {
  if (!gtk_window_is_active(window)) set_urgency(window, true);
}

void clear_attention_on_focus(GtkWindow* window) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active_changed), nullptr);
}

}  // namespace tidewell::platform
