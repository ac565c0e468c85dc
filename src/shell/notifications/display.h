#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "notifications/payload.h"
#include "platform/application.h"

namespace tidewell::shell {

// What clicking one of the shell's notifications does: it brings the window `main` to the front,
// where the service shows what the notification is about, with the click's activation token so
// that the desktop lets it take the focus. Holds the application weakly.
std::function<void(std::string_view)> present_main_window_on_click(const platform::AppHandle& app);

// What one source of notifications (the service's stream) keeps on the UI thread between them.
struct NotificationBacklog {
  // The log has said once that events were dropped while the notification server was behind:
  // a server that falls behind again and again is one fault, not one per burst.
  bool warned = false;
};

// Shows the payload as a native notification; a failure is logged, never retried. Any thread: the
// notification is sent from the UI thread, in the order of the calls. While
// notifications::kMaxNotificationsInFlight calls wait for the server's answer, the payload is
// dropped instead; the first payload dropped is one warning for the whole run of the shell.
void show_notification(const platform::AppHandle& app, const notifications::NotificationPayload& payload,
                       const std::shared_ptr<NotificationBacklog>& backlog);

}  // namespace tidewell::shell
