// The notification stream's HTTP transfer on Windows belongs on WinHTTP, which is not built yet:
// creating one fails, so the shell logs "notification stream disabled" and runs without the
// stream, as it does on Linux when its HTTP client cannot be built.
#include "platform/notifications/http_stream.h"

namespace tidewell::platform {

struct HttpStream::State {};

Result<std::unique_ptr<HttpStream>> HttpStream::create(HttpStreamSettings /*settings*/) {
  return Error{"the notification stream is not available on Windows yet"};
}

HttpStream::HttpStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpStream::~HttpStream() = default;

Status HttpStream::start(const std::string& /*url*/, const std::string& /*cookie_header*/) {
  return Error{"the notification stream is not available on Windows yet"};
}
void HttpStream::stop() noexcept {}
bool HttpStream::active() const noexcept { return false; }
void HttpStream::run_once(std::chrono::milliseconds /*timeout*/,
                          std::vector<notifications::TransportEvent>& /*events*/) {}
void HttpStream::wake() noexcept {}
std::chrono::milliseconds HttpStream::until_read_timeout() const noexcept { return std::chrono::milliseconds(0); }

}  // namespace tidewell::platform
