#pragma once
#include "notifications/payload.h"

namespace tidewell::notifications {

// Shows the payload as a native notification; a failure is logged, never retried.
void show_notification(const NotificationPayload& payload);

}  // namespace tidewell::notifications
