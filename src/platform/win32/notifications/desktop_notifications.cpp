// Desktop notifications on Windows are toasts of the notification platform, sent as the
// application user model ID the application set and registered at start-up. Where the system has
// no notification platform (Wine), each notification is refused with the reason, which the shell
// logs like any refused notification, and nothing is left in flight.
#include "platform/notifications/desktop_notifications.h"

#include "config/identity.h"
#include "log/log.h"
#include "win32/common/ui_queue.h"
#include "win32/notifications/app_user_model_id.h"
#include "win32/notifications/toast_notifications.h"

namespace tidewell::platform {

namespace {

// The ID's registration for the user, which gives the toasts the product's name and icon; made
// with the first notification, so a shell that never shows one (such as one without its web view
// runtime) registers nothing. Without it the toasts still show, under the bare ID.
void register_sender() {
  const Result<std::string> executable = win32::running_executable_path();
  std::string error;
  if (!executable) {
    error = executable.error();
  } else if (const auto written = win32::register_app_user_model_id(config::kAppUserModelId, config::kProductName,
                                                                    win32::toast_icon_path(executable.value()));
             !written) {
    error = written.error();
  }
  if (!error.empty()) log::warn("could not register the application for notifications", {{"error", error}});
}

}  // namespace

struct DesktopNotifications::State {
  // Declared first: the toasts' reports post to it until the toasts are gone.
  std::unique_ptr<win32::UiQueue> queue;
  std::string queue_error;
  std::unique_ptr<win32::ToastNotifications> toasts;
};

DesktopNotifications::DesktopNotifications() : state_(std::make_shared<State>()) {
  // Made on the UI thread, with the application.
  auto queue = win32::UiQueue::create();
  if (queue) {
    state_->queue = std::move(queue).value();
  } else {
    state_->queue_error = queue.error();
  }
  win32::UiQueue* ui = state_->queue.get();
  state_->toasts = std::make_unique<win32::ToastNotifications>(
      [ui, error = state_->queue_error]() -> Result<std::unique_ptr<win32::ToastNotifier>> {
        if (ui == nullptr) return Error{error};
        register_sender();
        return win32::make_system_toast_notifier(config::kAppUserModelId);
      },
      [ui](std::function<void()> job) { return ui != nullptr && static_cast<bool>(ui->post(std::move(job))); });
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(DesktopNotification notification, NotificationSent sent) {
  state_->toasts->show(std::move(notification), std::move(sent));
}

void DesktopNotifications::set_sender(NotificationSender sender) { state_->toasts->set_sender(std::move(sender)); }

std::size_t DesktopNotifications::in_flight() const noexcept { return state_->toasts->in_flight(); }

}  // namespace tidewell::platform
