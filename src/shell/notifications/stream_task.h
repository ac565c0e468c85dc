#pragma once
#include <memory>
#include <thread>

#include "platform/application.h"

namespace tidewell::shell {

class ShellStreamPorts;

// The notification stream, on a thread of its own from start until this object goes.
class NotificationStream {
 public:
  // Starts the stream and returns at once. When the HTTP client or the thread cannot be made it
  // logs "notification stream disabled" and returns nothing.
  static std::unique_ptr<NotificationStream> start(const platform::AppHandle& app);

  // The window's page is back from the service after an outage: a reconnection waiting out its
  // back-off is made now. Any thread.
  void service_back();

  // Asks the stream to stop and waits for its thread. Call on the UI thread once the event loop
  // has ended: what the thread held, the application handle included, is then released here.
  ~NotificationStream();
  NotificationStream(const NotificationStream&) = delete;
  NotificationStream& operator=(const NotificationStream&) = delete;

 private:
  explicit NotificationStream(std::unique_ptr<ShellStreamPorts> ports);
  std::unique_ptr<ShellStreamPorts> ports_;
  // Not a std::jthread: its stop token's callbacks can hang the stop on Windows
  // (platform/common/stop_signal.h says why). Declared last: stopped and joined before the ports go.
  std::thread thread_;
};

}  // namespace tidewell::shell
