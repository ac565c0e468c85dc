#pragma once
// The desktop notifications on Windows over a ToastNotifier: the XML from the core, one
// notification in flight from the moment its toast is shown until it ends (clicked, dismissed or
// failed), the click brought to the UI thread. The system's notifier is made on the first
// notification, so a process that shows none never starts the notification platform.

#include <cstddef>
#include <functional>
#include <memory>

#include "platform/notifications/desktop_notifications.h"
#include "util/result.h"
#include "win32/notifications/toast_notifier.h"

namespace tidewell::platform::win32 {

class ToastNotifications {
 public:
  using MakeNotifier = std::function<Result<std::unique_ptr<ToastNotifier>>()>;
  // Queues a job for the UI thread from any thread; false when it cannot.
  using Post = std::function<bool(std::function<void()>)>;

  // A shell that goes away with toasts on screen never collects their ends; past this many toasts
  // remembered the oldest is forgotten, so neither the count nor the clicks grow without bound.
  static constexpr std::size_t kMaxRememberedToasts = 256;

  ToastNotifications(MakeNotifier make_notifier, Post post);
  ~ToastNotifications();
  ToastNotifications(const ToastNotifications&) = delete;
  ToastNotifications& operator=(const ToastNotifications&) = delete;

  // UI thread. `sent` runs later on the UI thread, once: ok when the toast was handed to the
  // platform, otherwise why not (nothing is then in flight).
  void show(DesktopNotification notification, NotificationSent sent);
  void set_sender(NotificationSender sender);
  // Toasts shown that have not ended yet.
  std::size_t in_flight() const noexcept;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tidewell::platform::win32
