/*
 * Turns stream payloads into desktop notifications. Any thread may call in, but the work is done
 * in a job on the UI thread, which checks the load on the notification server, then sends or drops
 * the payload. The backlog is touched only inside that job and so needs no lock.
 */
#include "notifications/display.h"

#include <memory>

#include "config/identity.h"
#include "log/log.h"
#include "notifications/categories.h"
#include "notifications/in_flight.h"
#include "platform/notifications/desktop_notifications.h"

namespace tidewell::shell {

// A click that comes after the application has gone does nothing.
std::function<void(std::string_view)> present_main_window_on_click(const platform::AppHandle& app) {
  return [weak = std::weak_ptr<platform::Application>(app)](std::string_view activation_token) {
    if (const auto shell = weak.lock()) shell->present(config::kMainWindowLabel, activation_token);
  };
}

// Title and body are copied into the job, since `payload` is only a reference and may be gone when
// the job runs.
void show_notification(const platform::AppHandle& app, const notifications::NotificationPayload& payload,
                       const std::shared_ptr<NotificationBacklog>& backlog) {
  // The job holds the application weakly, so a thread that posts it never keeps the application
  // (and its GTK objects) alive past the UI thread's own reference.
  const Status posted =
      app->post_to_main("tidewell stream notification", [weak = std::weak_ptr<platform::Application>(app), backlog,
                                                         title = payload.title, body = payload.body]() mutable {
        const auto shell = weak.lock();
        if (!shell) return;
        // Counted when the job runs, not when it was posted, so a burst of queued jobs sees the
        // calls sent just before. At exactly the limit the payload is already dropped.
        if (shell->notifications().in_flight() >= notifications::kMaxNotificationsInFlight) {
          if (!backlog->warned) log::warn("dropped stream notifications while the notification server is behind");
          backlog->warned = true;
          return;
        }
        shell->notifications().show({.title = std::move(title),
                                     .body = std::move(body),
                                     .on_click = present_main_window_on_click(shell),
                                     .category = std::string(notifications::kServiceCategory)},
                                    [](const Status& sent) {
                                      if (!sent) log::warn("could not show notification", {{"error", sent.error()}});
                                    });
      });
  // Reached when the job could not be queued at all; the payload is lost.
  if (!posted) log::warn("could not show notification", {{"error", posted.error()}});
}

}  // namespace tidewell::shell
