// Desktop notifications on Windows are toasts, which need the application's user model ID and
// its registration: not built yet. Until then every notification is refused with a reason, which
// the shell logs like any refused notification, and nothing is left in flight.
#include "platform/notifications/desktop_notifications.h"

namespace tidewell::platform {

struct DesktopNotifications::State {
  NotificationSender sender;
};

DesktopNotifications::DesktopNotifications() : state_(std::make_shared<State>()) {}
DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(DesktopNotification /*notification*/, NotificationSent sent) {
  if (sent) sent(Error{"desktop notifications are not available on Windows yet"});
}

void DesktopNotifications::set_sender(NotificationSender sender) { state_->sender = std::move(sender); }

std::size_t DesktopNotifications::in_flight() const noexcept { return 0; }

}  // namespace tidewell::platform
