#pragma once
#include "platform/application.h"

namespace tidewell::notifications {

// Starts the notification stream on a thread of its own for the life of the process and returns
// at once. When the HTTP client cannot be built it logs "notification stream disabled" instead.
void start_notification_stream(const platform::AppHandle& app);

}  // namespace tidewell::notifications
