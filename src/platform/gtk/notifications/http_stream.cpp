#include "platform/notifications/http_stream.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>

#include "gtk/common/descriptors.h"
#include "gtk/notifications/proxy_route.h"
#include "log/caught.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyCleanup {
  void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiCleanup {
  void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
struct SlistFree {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};

// curl_global_init is not thread-safe before curl 7.84 and must run once per process.
bool global_init() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

}  // namespace

struct HttpStream::State {
  HttpStreamSettings settings;
  std::unique_ptr<CURLM, MultiCleanup> multi;
  std::unique_ptr<CURL, EasyCleanup> easy;
  std::unique_ptr<curl_slist, SlistFree> headers;
  char error_buffer[CURL_ERROR_SIZE] = {};
  ProxyRoute route;
  bool head_seen = false;
  Clock::time_point last_bytes{};
  std::vector<notifications::TransportEvent>* sink = nullptr;  // set while curl runs callbacks

  void remove_transfer() noexcept {
    if (easy) curl_multi_remove_handle(multi.get(), easy.get());
    easy.reset();
    headers.reset();
  }
};

namespace {

size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto* state = static_cast<HttpStream::State*>(user);
  const size_t length = size * count;
  state->last_bytes = Clock::now();
  // The blank line ends a head; interim 1xx heads are followed by the real one.
  const bool blank = (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
  if (blank && !state->head_seen) {
    long status = 0;
    // Without the status the head cannot be judged: returning short aborts the transfer.
    if (curl_easy_getinfo(state->easy.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) return 0;
    if (status >= 200 || status < 100) {
      state->head_seen = true;
      try {
        state->sink->emplace_back(std::in_place_type<notifications::TransportHead>,
                                  notifications::TransportHead{static_cast<int>(status)});
      } catch (...) {
        log::log_caught("stream response head");
        return 0;
      }
    }
  }
  return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* state = static_cast<HttpStream::State*>(user);
  const size_t length = size * count;
  state->last_bytes = Clock::now();
  try {
    notifications::append_transport_bytes(*state->sink, std::string_view(data, length));
  } catch (...) {
    log::log_caught("stream response body");
    return 0;  // aborts the transfer
  }
  return length;
}

// The stream's connection (to the service or to the proxy) carries the user's session: opened
// close-on-exec, so that no program the shell starts while it is open (WebKit's web processes and
// their D-Bus proxies) holds it too. libcurl opens it without the flag, and setting the flag after
// the socket exists would leave a moment in which another thread's start of a program inherits it.
curl_socket_t open_socket(void*, curlsocktype, curl_sockaddr* address) noexcept {
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// A multi handle of libcurl 7.88 (Debian 12) holds a socket pair for curl_multi_wakeup, opened
// without close-on-exec and beyond the reach of any option, for its whole life. libcurl 8.14
// (Debian 13) holds an eventfd instead, opened close-on-exec, and the flag is then found set; this
// can go once the oldest libcurl the shell is built against does the same.
std::unique_ptr<CURLM, MultiCleanup> make_multi() {
  const auto before = open_descriptors();
  std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
  const Status kept = before ? close_on_exec_since(before.value()) : Status(Error{before.error()});
  if (multi && !kept) log::warn("could not make a library's descriptors close-on-exec", {{"error", kept.error()}});
  return multi;
}

std::string failure_text(CURLcode code, const char* buffer) {
  if (buffer != nullptr && buffer[0] != '\0') return buffer;
  return curl_easy_strerror(code);
}

// The server ended the response by closing the connection without TLS's closing notice. An event
// stream's response has no length: its end is the connection's end, and servers often close it
// without the notice. Debian 12's libcurl (7.88, OpenSSL 3.0) ends such a transfer without an error;
// Debian 13's (8.14, OpenSSL 3.5) fails it with OpenSSL's reason below, since the notice is how TLS
// tells a complete response from a cut one. For this stream a cut matters little: the event stream
// parser drops an event that was not finished, and the stream is opened again either way. So after
// the response's head it is the stream's end on both.
bool closed_without_tls_notice(CURLcode code, const char* buffer) {
  return code == CURLE_RECV_ERROR && buffer != nullptr &&
         std::string_view(buffer).find("unexpected eof while reading") != std::string_view::npos;
}

}  // namespace

HttpStream::HttpStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpStream::~HttpStream() { stop(); }

Result<std::unique_ptr<HttpStream>> HttpStream::create(HttpStreamSettings settings) {
  if (!global_init()) return Error{"cannot initialise libcurl"};
  auto state = std::make_unique<State>();
  state->settings = settings;
  state->multi = make_multi();
  if (!state->multi) return Error{"cannot create a libcurl multi handle"};
  return std::unique_ptr<HttpStream>(new HttpStream(std::move(state)));
}

Status HttpStream::start(const std::string& url, const std::string& cookie_header) {
  stop();
  State& s = *state_;
  // Looked up for every connection: the desktop's settings may have changed since the last one.
  auto route = resolve_proxy(url);
  if (!route) return Error{route.error()};
  s.route = std::move(route).value();
  s.easy.reset(curl_easy_init());
  if (!s.easy) return Error{"cannot create a libcurl handle"};
  curl_slist* list = curl_slist_append(nullptr, ("Cookie: " + cookie_header).c_str());
  if (list != nullptr) s.headers.reset(list);
  list = list != nullptr ? curl_slist_append(list, "Accept: text/event-stream") : nullptr;
  if (list == nullptr) {
    s.remove_transfer();
    return Error{"out of memory"};
  }
  s.error_buffer[0] = '\0';
  s.head_seen = false;
  CURL* easy = s.easy.get();
  const bool configured =
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, s.headers.get()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.settings.connect_timeout.count() * 1000)) ==
          CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 0L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, static_cast<long>(s.settings.keepalive_idle.count())) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      // The route is the resolver's alone: an empty proxy with "*" as the no-proxy list keeps curl
      // from reading the environment variables itself.
      curl_easy_setopt(easy, CURLOPT_PROXY, s.route.direct ? "" : s.route.proxy.c_str()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_NOPROXY, s.route.direct ? "*" : "") == CURLE_OK &&
      // The proxy's own answer to CONNECT is not the service's response head: the header callback
      // sees only the service's. A refused tunnel fails the transfer with the proxy's status.
      curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_socket) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, s.error_buffer) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, &s) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &s) == CURLE_OK;
  if (!configured || curl_multi_add_handle(s.multi.get(), easy) != CURLM_OK) {
    s.remove_transfer();
    return Error{"cannot configure the stream request"};
  }
  s.last_bytes = Clock::now();
  return ok();
}

void HttpStream::stop() noexcept { state_->remove_transfer(); }

void HttpStream::wake() noexcept { curl_multi_wakeup(state_->multi.get()); }

bool HttpStream::active() const noexcept { return state_->easy != nullptr; }

std::chrono::milliseconds HttpStream::until_read_timeout() const noexcept {
  const auto left = state_->settings.read_timeout - (Clock::now() - state_->last_bytes);
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
}

void HttpStream::run_once(std::chrono::milliseconds timeout, std::vector<notifications::TransportEvent>& events) {
  State& s = *state_;
  if (!s.easy) return;
  timeout = std::min(timeout, until_read_timeout());
  int ready = 0;
  const CURLMcode polled =
      curl_multi_poll(s.multi.get(), nullptr, 0, static_cast<int>(std::max<std::int64_t>(0, timeout.count())), &ready);
  if (polled != CURLM_OK) {
    events.push_back(notifications::TransportFailed{
        std::string("cannot wait for the stream: ") + curl_multi_strerror(polled), !s.head_seen});
    s.remove_transfer();
    return;
  }
  s.sink = &events;
  int running = 0;
  const CURLMcode performed = curl_multi_perform(s.multi.get(), &running);
  s.sink = nullptr;
  if (performed != CURLM_OK) {
    events.push_back(notifications::TransportFailed{
        std::string("cannot read the stream: ") + curl_multi_strerror(performed), !s.head_seen});
    s.remove_transfer();
    return;
  }

  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(s.multi.get(), &queued)) {
    if (message->msg != CURLMSG_DONE || message->easy_handle != s.easy.get()) continue;
    const CURLcode result = message->data.result;
    if (result == CURLE_OK || (s.head_seen && closed_without_tls_notice(result, s.error_buffer))) {
      events.emplace_back(std::in_place_type<notifications::TransportFinished>);
    } else {
      events.push_back(notifications::TransportFailed{
          without_password(failure_text(result, s.error_buffer), s.route.password), !s.head_seen});
    }
    s.remove_transfer();
    return;
  }
  if (s.easy && until_read_timeout().count() == 0) {
    const long seconds =
        static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(s.settings.read_timeout).count());
    events.push_back(
        notifications::TransportFailed{"no data received for " + std::to_string(seconds) + " seconds", !s.head_seen});
    s.remove_transfer();
  }
}

}  // namespace tidewell::platform
