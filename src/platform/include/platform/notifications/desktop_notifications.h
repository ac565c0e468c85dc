#pragma once
// Desktop notifications through the notification server on the session bus
// (org.freedesktop.Notifications). UI thread only, and it never blocks the UI thread: each
// notification is two asynchronous bus calls (the server's capabilities, then Notify), answered
// later on the UI thread. Other threads post to the UI thread to show one. On Windows they are
// toasts of the notification platform, in flight from the moment one is shown until it is
// clicked, dismissed or fails.
//
//   app->notifications().show({.title = "Saved", .body = "report.pdf",
//                              .on_click = [](std::string_view activation_token) { ... }},
//                              [](Status sent) { ... });

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform {

struct DesktopNotification {
  std::string title;  // the summary, shown as given (invalid UTF-8 replaced)
  std::string body;   // the text, shown as given, also on servers that read markup in it
  // Runs on the UI thread each time the user clicks the notification (the server invokes its
  // "default" action), until the server reports it closed; then it is dropped. The notification
  // carries the action only when this is set and the server advertises the "actions" capability.
  // It gets the activation token the server sent with the click (empty when it sent none), which
  // lets a window the click brings back take the focus.
  std::function<void(std::string_view activation_token)> on_click = {};
  // The kind of notification, as the notification specification names them ("transfer.complete",
  // or a vendor's "x-..."); servers group and style by it. Empty: none is sent.
  std::string category = {};
};

// Who the notifications come from, set once when the application starts: every notification then
// names the desktop entry (without ".desktop") and the icon, so that a server shows the
// application's icon and groups its notifications, and `shown` runs on the UI thread each time the
// server has taken one.
struct NotificationSender {
  std::string desktop_entry;
  std::string icon;
  std::function<void()> shown;
};

// The outcome of one Notify call, once, on the UI thread: ok when the server took the
// notification, otherwise the server's or the bus's own error text (for example that no
// notification server is running).
using NotificationSent = std::function<void(Status)>;

class DesktopNotifications {
 public:
  DesktopNotifications();
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  // Sends the notification and returns at once; `sent` (may be empty) gets the outcome. There is
  // no retry. Callbacks of calls still under way when this object goes are never run.
  void show(DesktopNotification notification, NotificationSent sent = {});

  void set_sender(NotificationSender sender);

  // Notifications sent and not answered yet.
  std::size_t in_flight() const noexcept;

  struct State;  // defined by the implementation

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tidewell::platform
