#include "notifications/display.h"

#include "log/log.h"
#include "platform/desktop_notifications.h"

namespace tidewell::notifications {

void show_notification(const NotificationPayload& payload) {
  if (const Status shown = platform::show_desktop_notification(payload.title, payload.body); !shown) {
    log::warn("could not show notification", {{"error", shown.error()}});
  }
}

}  // namespace tidewell::notifications
