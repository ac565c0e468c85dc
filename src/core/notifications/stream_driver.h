#pragma once
// The notification stream's driver: carries out the state machine's actions through ports that
// the shell implements with the web view's cookies, libcurl and the notification service, and tests
// with a script and a clock of their own. One thread, one transfer at a time; between inputs it
// waits in a single call of `StreamPorts::wait` until the network, the machine's timer or a stop
// request needs it.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "notifications/payload.h"
#include "notifications/stream_client.h"
#include "util/result.h"

namespace tidewell::notifications {

// What the transfer under way reports.
struct TransportHead {
  int status = 0;
};
struct TransportBytes {
  std::string bytes;
};
// The transfer failed; `before_head` tells whether a response head had arrived.
struct TransportFailed {
  std::string error;
  bool before_head = true;
};
struct TransportFinished {};
using TransportEvent = std::variant<TransportHead, TransportBytes, TransportFailed, TransportFinished>;

// Adds bytes that arrived to `events`: to the last event when it holds bytes already, so a burst of
// reads reaches the parser as one piece, else as a new event.
void append_transport_bytes(std::vector<TransportEvent>& events, std::string_view bytes);

class StreamPorts {
 public:
  virtual ~StreamPorts() = default;

  virtual StreamClock::time_point now() = 0;
  // Blocks until the service cookie header is read; absent when no cookies are usable now.
  virtual std::optional<std::string> read_cookies() = 0;
  // Starts the stream request with this Cookie header, dropping any transfer under way.
  virtual Status connect(const std::string& cookie_header) = 0;
  // Drops the transfer under way and its connection.
  virtual void disconnect() noexcept = 0;
  // Waits for at most `timeout` and appends what the transfer under way reported, in order; with
  // no transfer it just waits. Returns early when something happened or a stop was requested.
  virtual void wait(std::chrono::milliseconds timeout, std::vector<TransportEvent>& events) = 0;
  // Shows a decoded notification.
  virtual void show(const NotificationPayload& payload) = 0;
  // Whether the service was seen back (the window's page returned after an outage) since the last
  // call; a wait under way returns early when it is.
  virtual bool take_service_back() { return false; }
};

// Runs the stream until `stop` is requested; returns soon after (within one wait of the ports).
void run_stream_driver(StreamPorts& ports, const std::stop_token& stop);

}  // namespace tidewell::notifications
