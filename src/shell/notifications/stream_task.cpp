/*
 * Runs the service's notification stream on a thread of its own. The driver loop decides what to
 * do and calls the ports for cookies, network, waiting and display. Other threads reach it only
 * through the stop signal and the service-back flag, and each of these also wakes the thread from
 * its wait. Destroying the stream stops the loop and joins the thread.
 */
#include "notifications/stream_task.h"

#include <atomic>
#include <mutex>
#include <stop_token>

#include "config/identity.h"
#include "log/caught.h"
#include "log/log.h"
#include "notifications/cookie_source.h"
#include "notifications/display.h"
#include "notifications/stream_driver.h"
#include "platform/common/stop_signal.h"
#include "platform/notifications/http_stream.h"

namespace tidewell::shell {

// The driver's ports: the window's cookies, libcurl and the notification service.
class ShellStreamPorts final : public notifications::StreamPorts {
 public:
  ShellStreamPorts(platform::AppHandle app, std::unique_ptr<platform::HttpStream> http)
      : app_(std::move(app)), http_(std::move(http)) {}

  void run() {
    notifications::run_stream_driver(*this, stop_token_);
    // Ends a transfer the driver may have left open, still on the stream's own thread.
    http_->stop();
  }

  // Any thread. Ends the wait under way, on the network, on the timer or for the cookies.
  void request_stop() {
    // The stop is requested before the wake, so that the woken thread already finds it set.
    stop_.request_stop();
    http_->wake();
  }

  notifications::StreamClock::time_point now() override { return notifications::StreamClock::now(); }

  std::optional<std::string> read_cookies() override { return read_service_cookies(app_, stop_); }

  Status connect(const std::string& cookie_header) override {
    return http_->start(std::string(config::kStreamUrl), cookie_header);
  }

  void disconnect() noexcept override { http_->stop(); }

  // Without an active transfer the thread sleeps on `idle_` and `events` stays as it was;
  // otherwise the transfer itself does the waiting.
  void wait(std::chrono::milliseconds timeout, std::vector<notifications::TransportEvent>& events) override {
    if (!http_->active()) {
      std::unique_lock lock(idle_->mutex);
      stop_.wait_for(idle_, lock, timeout, [this] { return service_back_.load(); });
      return;
    }
    http_->run_once(timeout, events);
  }

  void show(const notifications::NotificationPayload& payload) override { show_notification(app_, payload, backlog_); }

  // Reads and clears in one step, so a report that comes in just after is kept for the next call.
  // Several reports before one call count as one.
  bool take_service_back() override { return service_back_.exchange(false); }

  // Any thread.
  void service_back() {
    // The flag is set first, then the mutex is taken and released. A waiter has then either seen
    // the flag or is already asleep and gets the notification; without the lock it could miss both
    // and sleep out its timeout.
    service_back_.store(true);
    http_->wake();
    { std::lock_guard lock(idle_->mutex); }
    idle_->changed.notify_all();
  }

 private:
  platform::AppHandle app_;
  // Read and written by the notification jobs on the UI thread alone.
  std::shared_ptr<NotificationBacklog> backlog_ = std::make_shared<NotificationBacklog>();
  std::unique_ptr<platform::HttpStream> http_;
  platform::StopSignal stop_;
  // Initialized from `stop_`, which therefore has to be declared above it.
  const std::stop_token stop_token_ = stop_.token();
  std::shared_ptr<platform::StopSignal::Room> idle_ = std::make_shared<platform::StopSignal::Room>();
  std::atomic<bool> service_back_{false};
};

NotificationStream::NotificationStream(std::unique_ptr<ShellStreamPorts> ports) : ports_(std::move(ports)) {}

void NotificationStream::service_back() { ports_->service_back(); }

NotificationStream::~NotificationStream() {
  // No thread was started when `start` failed to create one.
  if (!thread_.joinable()) return;
  ports_->request_stop();
  // The thread uses the ports through a plain pointer, so it must have ended before they are
  // destroyed.
  thread_.join();
}

std::unique_ptr<NotificationStream> NotificationStream::start(const platform::AppHandle& app) {
  auto http = platform::HttpStream::create();
  if (!http) {
    log::warn("notification stream disabled", {{"error", http.error()}});
    return nullptr;
  }
  std::unique_ptr<NotificationStream> stream(
      new NotificationStream(std::make_unique<ShellStreamPorts>(app, std::move(http).value())));
  try {
    stream->thread_ = std::thread([ports = stream->ports_.get()] {
      try {
        // An exception that left the thread's function would end the whole process.
        ports->run();
      } catch (...) {
        log::log_caught("the notification stream stopped");
      }
    });
  } catch (const std::system_error& e) {
    log::warn("notification stream disabled", {{"error", e.what()}});
    return nullptr;
  }
  return stream;
}

}  // namespace tidewell::shell
