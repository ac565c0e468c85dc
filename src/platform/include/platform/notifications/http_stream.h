#pragma once
// A streaming HTTPS GET: one transfer at a time, driven from one thread, with no thread or busy
// loop of its own. Waiting for the network and for the caller's own deadline is one wait (a poll
// of libcurl's multi interface on Linux, an event set by asynchronous WinHTTP on Windows).

#include <chrono>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "notifications/stream_driver.h"
#include "util/result.h"

namespace tidewell::platform {

struct HttpStreamSettings {
  std::chrono::seconds connect_timeout{15};
  std::chrono::seconds keepalive_idle{30};
  // No byte at all for this long ends the transfer, while waiting for the head and in the body.
  std::chrono::milliseconds read_timeout{std::chrono::seconds(90)};
};

class HttpStream {
 public:
  static Result<std::unique_ptr<HttpStream>> create(HttpStreamSettings settings = {});
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  // Starts a GET with exactly a Cookie and an Accept: text/event-stream header (plus what the HTTP
  // library adds by itself). Redirects are never followed. Any transfer under way is dropped first.
  Status start(const std::string& url, const std::string& cookie_header);
  // Drops the transfer under way and its connection.
  void stop() noexcept;
  bool active() const noexcept;

  // Waits for network activity for at most `timeout`, moves what is ready, and appends what
  // happened to `events` in order, as the stream driver takes them. Returns early when something
  // happened.
  void run_once(std::chrono::milliseconds timeout, std::vector<notifications::TransportEvent>& events);

  // Any thread. Makes a run_once under way return at once (or the next one, when none is).
  void wake() noexcept;

  // Time until the read timeout of the transfer under way runs out (zero when it has).
  std::chrono::milliseconds until_read_timeout() const noexcept;

  struct State;  // defined by the implementation

 private:
  explicit HttpStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tidewell::platform
