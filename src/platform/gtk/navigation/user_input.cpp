#include "gtk/navigation/user_input.h"

#include <memory>

#include "gtk/common/user_data.h"
#include "log/caught.h"

namespace tidewell::platform {
namespace {

constexpr const char* kUserInputKey = "tidewell-user-input";

gboolean on_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) noexcept {
  try {
    switch (gdk_event_get_event_type(event)) {
      case GDK_BUTTON_PRESS:
      case GDK_KEY_PRESS:
      case GDK_TOUCH_BEGIN: (*static_cast<std::function<void()>*>(data))(); break;
      default: break;
    }
  } catch (...) {
    log::log_caught("the user input handler failed");
  }
  // Only watched: the window and its page handle the event as before.
  return GDK_EVENT_PROPAGATE;
}

}  // namespace

void attach_user_input(GtkWindow* window, std::function<void()> seen) {
  if (!seen) return;
  auto* handler =
      attach_owned(G_OBJECT(window), kUserInputKey, std::make_unique<std::function<void()>>(std::move(seen)));
  // In the capture phase on the window: it sees the event before any widget below could stop it.
  GtkEventController* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(on_event), handler);
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

}  // namespace tidewell::platform
