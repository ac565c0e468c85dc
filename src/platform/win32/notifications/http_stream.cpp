// The notification stream's transfer on asynchronous WinHTTP. WinHTTP's callbacks, on its own
// threads, only note what completed and set the stream's wake event; every WinHTTP call is made by
// run_once on the stream's thread, which waits for that event, for its caller's deadline and for
// the read timeout in one wait. So wake() and stop() take effect at once, whereas blocking calls
// on the stream's thread would hold it until the network answered or WinHTTP's own time-out ran
// out, and could not leave an open stream waiting for the caller's next timer. A read is started
// only by run_once, so a caller that stops reading (during a session check) leaves what the service
// sends in the connection, as on Linux.
#include "platform/notifications/http_stream.h"

#include <windows.h>
// After windows.h, which it needs; WIN32_LEAN_AND_MEAN leaves it out.
#include <wincrypt.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "log/caught.h"
#include "notifications/http_status.h"
#include "win32/common/text.h"
#include "win32/notifications/proxy_route.h"
#include "win32/notifications/winhttp_support.h"

namespace tidewell::platform {
namespace {

using Clock = std::chrono::steady_clock;
using win32::UniqueInternet;
using win32::UniqueKernelHandle;

constexpr DWORD kReadSize = 16 * 1024;

// What the callbacks saw since run_once last looked.
struct Notes {
  bool sent = false;               // the request is out: connected, TLS set up, headers sent
  bool headers = false;            // the response head is in
  std::optional<DWORD> available;  // bytes ready to read; zero at the body's end
  std::optional<DWORD> read;
  std::optional<DWORD> failed;
  DWORD secure_failure = 0;  // WINHTTP_CALLBACK_STATUS_FLAG_* of a refused certificate
};

// The auto-reset event the callbacks and wake() set. Shared with each transfer, so that a
// transfer outliving the stream (see Transfer) never sets a closed handle.
struct WakeEvent {
  UniqueKernelHandle event;
};

// One request, on a session of its own: the session is where WinHTTP takes the proxy from (Wine's
// WinHTTP ignores WINHTTP_OPTION_PROXY on a request, and a session's named proxy is Windows' own
// first way to give one).
//
// The transfer's address is the request's callback context, so it lives until the request's
// closing callback, its last, has run: `self` keeps it until then. Windows sends that callback
// as soon as the close has cancelled what was pending. Wine's WinHTTP (8.0) does not cancel a
// pending receive when a request's handle closes, so there the callback, and the connection's
// end, wait for the service's next bytes; the stream does not wait with them.
struct Transfer {
  explicit Transfer(std::shared_ptr<WakeEvent> wake_event) : wake(std::move(wake_event)) {}

  std::shared_ptr<WakeEvent> wake;
  UniqueInternet session;
  UniqueInternet connection;
  HINTERNET request = nullptr;  // closed by drop()
  bool via_proxy = false;

  std::mutex mutex;  // guards `notes` and `self`
  Notes notes;
  std::shared_ptr<Transfer> self;        // released by the closing callback
  std::array<char, kReadSize> buffer{};  // a pending read's; read only once it completed

  // The stream thread's own.
  bool head_seen = false;
  bool reading = false;  // a 2xx head: the body is read
  bool query_pending = false;
  bool read_pending = false;
  bool sent = false;
  Clock::time_point started{};
};

void CALLBACK on_status(HINTERNET /*handle*/, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) noexcept {
  // The session's and connection's callbacks carry no context: nothing to note for them.
  if (context == 0) return;
  auto* transfer = reinterpret_cast<Transfer*>(context);
  try {
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
      // The request's last callback: the transfer may go once it returns.
      std::shared_ptr<Transfer> last;
      {
        std::lock_guard lock(transfer->mutex);
        last = std::move(transfer->self);
      }
      return;
    }
    std::lock_guard lock(transfer->mutex);
    Notes& notes = transfer->notes;
    switch (status) {
      case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE: notes.sent = true; break;
      case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: notes.headers = true; break;
      case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
        if (info != nullptr) notes.available = *static_cast<const DWORD*>(info);
        break;
      case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: notes.read = length; break;
      case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
        if (info != nullptr) notes.failed = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
        break;
      case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (info != nullptr) notes.secure_failure |= *static_cast<const DWORD*>(info);
        break;
      default: return;
    }
  } catch (...) {
    log::log_caught("stream status callback");
  }
  SetEvent(transfer->wake->event.get());
}

// Why the system refused the certificate, in words.
std::string certificate_problem(DWORD flags) {
  std::string out;
  const auto add = [&](DWORD flag, const char* text) {
    if ((flags & flag) == 0) return;
    if (!out.empty()) out += ", ";
    out += text;
  };
  add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "issued by an authority that is not trusted");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "issued for another name");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "its revocation could not be checked");
  add(WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE, "not for a server");
  add(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid");
  add(WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "the secure channel failed");
  return out;
}

// A response head that arrived without TLS came from the proxy (its answer to CONNECT), not from
// the service, whose every response is inside TLS.
bool came_through_tls(HINTERNET request) {
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof(certificate);
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) || certificate == nullptr) {
    return false;
  }
  CertFreeCertificateContext(certificate);
  return true;
}

std::string seconds_text(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

struct HttpStream::State {
  HttpStreamSettings settings;
  UniqueInternet lookup_session;  // synchronous: the automatic proxy configuration
  std::shared_ptr<WakeEvent> wake;
  std::atomic<bool> woken{false};
  std::shared_ptr<Transfer> transfer;
  Clock::time_point last_bytes{};

  // Closes the request, its connection and session; nothing they noted is reported any more.
  void drop() noexcept {
    if (!transfer) return;
    if (HINTERNET request = std::exchange(transfer->request, nullptr)) WinHttpCloseHandle(request);
    transfer->connection.reset();
    transfer->session.reset();
    transfer.reset();
  }

  void fail(std::vector<notifications::TransportEvent>& events, std::string error) {
    const bool before_head = !transfer->head_seen;
    events.push_back(notifications::TransportFailed{std::move(error), before_head});
    drop();
  }

  void fail_with(std::vector<notifications::TransportEvent>& events, DWORD code, DWORD secure_failure) {
    const bool before_head = !transfer->head_seen;
    std::string text = win32::winhttp_error_text(code);
    if (secure_failure != 0) {
      text = "the service's certificate was refused (" + certificate_problem(secure_failure) + "): " + text;
    } else if (before_head) {
      text = "cannot connect to the service: " + text;
    } else {
      text = "cannot read the stream: " + text;
    }
    fail(events, std::move(text));
  }

  void finish(std::vector<notifications::TransportEvent>& events) {
    events.emplace_back(notifications::TransportFinished{});
    drop();
  }

  // Acts on what the callbacks noted: the next WinHTTP call of the transfer, and what to report.
  void advance(std::vector<notifications::TransportEvent>& events) {
    Transfer& t = *transfer;
    Notes notes;
    {
      std::lock_guard lock(t.mutex);
      notes = std::exchange(t.notes, Notes{});
    }
    if (notes.failed) {
      fail_with(events, *notes.failed, notes.secure_failure);
      return;
    }
    if (notes.sent && !t.sent) {
      t.sent = true;
      if (!WinHttpReceiveResponse(t.request, nullptr)) {
        fail_with(events, GetLastError(), 0);
        return;
      }
    }
    if (notes.headers && !t.head_seen) {
      DWORD status = 0;
      DWORD size = sizeof(status);
      if (!WinHttpQueryHeaders(t.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        fail_with(events, GetLastError(), 0);
        return;
      }
      last_bytes = Clock::now();
      if (t.via_proxy && !came_through_tls(t.request)) {
        fail(events, "the proxy refused the connection: " + notifications::status_text(static_cast<int>(status)));
        return;
      }
      t.head_seen = true;
      t.reading = status >= 200 && status <= 299;
      events.emplace_back(std::in_place_type<notifications::TransportHead>,
                          notifications::TransportHead{static_cast<int>(status)});
    }
    // The body is read as WinHTTP's documentation has it for data that comes when it comes: ask
    // what is there (which waits for the first byte), then read that much. A read of a whole
    // buffer would wait for the buffer to fill on some implementations (Wine's does).
    if (notes.read) {
      t.read_pending = false;
      if (*notes.read == 0) {
        finish(events);
        return;
      }
      last_bytes = Clock::now();
      notifications::append_transport_bytes(events,
                                            std::string_view(t.buffer.data(), std::min(*notes.read, kReadSize)));
    }
    if (notes.available) {
      t.query_pending = false;
      if (*notes.available == 0) {
        finish(events);
        return;
      }
      t.read_pending = true;
      if (!WinHttpReadData(t.request, t.buffer.data(), std::min(*notes.available, kReadSize), nullptr)) {
        fail_with(events, GetLastError(), 0);
        return;
      }
    }
    if (t.reading && !t.query_pending && !t.read_pending) {
      t.query_pending = true;
      if (!WinHttpQueryDataAvailable(t.request, nullptr)) {
        fail_with(events, GetLastError(), 0);
        return;
      }
    }
  }

  // The transfer's own time limits: setting up the connection, and bytes to arrive.
  std::optional<std::string> timed_out(Clock::time_point now) const {
    if (!transfer->sent && now - transfer->started >= settings.connect_timeout) {
      return "no connection to the service within " + seconds_text(settings.connect_timeout) + " seconds";
    }
    if (now - last_bytes >= settings.read_timeout) {
      return "no data received for " + seconds_text(settings.read_timeout) + " seconds";
    }
    return std::nullopt;
  }

  Clock::duration until_limit(Clock::time_point now) const {
    auto left = settings.read_timeout - (now - last_bytes);
    if (!transfer->sent) left = std::min<Clock::duration>(left, settings.connect_timeout - (now - transfer->started));
    return left;
  }

  Status begin(const std::string& url, const std::string& cookie_header);
};

HttpStream::HttpStream(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpStream::~HttpStream() { stop(); }

Result<std::unique_ptr<HttpStream>> HttpStream::create(HttpStreamSettings settings) {
  auto state = std::make_unique<State>();
  state->settings = settings;
  state->lookup_session.reset(
      WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!state->lookup_session) return win32::winhttp_error("cannot open a WinHTTP session", GetLastError());
  state->wake = std::make_shared<WakeEvent>();
  state->wake->event.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!state->wake->event) return win32::last_error("cannot create the stream's event");
  return std::unique_ptr<HttpStream>(new HttpStream(std::move(state)));
}

Status HttpStream::State::begin(const std::string& url, const std::string& cookie_header) {
  const std::wstring wide_url = win32::to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) {
    return win32::winhttp_error("cannot read the stream URL", GetLastError());
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return Error{"the stream URL is not an https URL"};
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  auto route = win32::resolve_stream_route(lookup_session.get(), wide_url, win32::to_utf8(host), parts.nPort);
  if (!route) return Error{route.error()};

  transfer = std::make_shared<Transfer>(wake);
  Transfer& t = *transfer;
  t.via_proxy = !route.value().direct;
  // No user agent: the request carries only what the stream asks for and what HTTP needs.
  t.session.reset(WinHttpOpen(nullptr, t.via_proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
                              t.via_proxy ? route.value().proxy.c_str() : WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (!t.session) return win32::winhttp_error("cannot open a WinHTTP session", GetLastError());
  if (WinHttpSetStatusCallback(
          t.session.get(), &on_status,
          WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_HANDLES,
          0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return win32::winhttp_error("cannot watch the stream's requests", GetLastError());
  }
  t.connection.reset(WinHttpConnect(t.session.get(), host.c_str(), parts.nPort, 0));
  if (!t.connection) return win32::winhttp_error("cannot prepare the stream request", GetLastError());
  t.request = WinHttpOpenRequest(t.connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
  if (t.request == nullptr) return win32::winhttp_error("cannot prepare the stream request", GetLastError());

  auto context = reinterpret_cast<DWORD_PTR>(&t);
  if (!WinHttpSetOption(t.request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
    return win32::winhttp_error("cannot configure the stream request", GetLastError());
  }
  {
    std::lock_guard lock(t.mutex);
    t.self = transfer;
  }
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  // The web view's cookies are the only ones sent: WinHTTP's own store would keep what a stream
  // response sets and add it to the next request.
  DWORD features = WINHTTP_DISABLE_COOKIES;
  // The stream's own limits (connect_timeout, read_timeout) come first; WinHTTP's are set beyond
  // them only as a backstop, since its 30 s default for a receive would end a quiet stream.
  const auto backstop = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(settings.read_timeout + settings.connect_timeout).count());
  const auto connect =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(settings.connect_timeout).count());
  DWORD head_backstop = static_cast<DWORD>(backstop);
  const std::wstring headers = L"Cookie: " + win32::to_wide(cookie_header) + L"\r\nAccept: text/event-stream\r\n";
  const bool configured =
      WinHttpSetOption(t.request, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof(never)) &&
      WinHttpSetOption(t.request, WINHTTP_OPTION_DISABLE_FEATURE, &features, sizeof(features)) &&
      WinHttpSetTimeouts(t.request, backstop, connect, backstop, backstop) &&
      WinHttpSetOption(t.request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_backstop, sizeof(head_backstop)) &&
      WinHttpAddRequestHeaders(t.request, headers.c_str(), static_cast<DWORD>(headers.size()),
                               WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
  if (!configured) return win32::winhttp_error("cannot configure the stream request", GetLastError());

  t.started = Clock::now();
  last_bytes = t.started;
  // The context given here is the one every later callback of the request carries.
  if (!WinHttpSendRequest(t.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context)) {
    return win32::winhttp_error("cannot connect to the service", GetLastError());
  }
  return ok();
}

Status HttpStream::start(const std::string& url, const std::string& cookie_header) {
  stop();
  Status started = state_->begin(url, cookie_header);
  if (!started) state_->drop();
  return started;
}

void HttpStream::stop() noexcept { state_->drop(); }

void HttpStream::wake() noexcept {
  state_->woken.store(true);
  SetEvent(state_->wake->event.get());
}

bool HttpStream::active() const noexcept { return state_->transfer != nullptr; }

std::chrono::milliseconds HttpStream::until_read_timeout() const noexcept {
  const auto left = state_->settings.read_timeout - (Clock::now() - state_->last_bytes);
  return std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
}

void HttpStream::run_once(std::chrono::milliseconds timeout, std::vector<notifications::TransportEvent>& events) {
  State& s = *state_;
  if (!s.transfer) return;
  const auto deadline = Clock::now() + timeout;
  // What the caller's vector held already is not this call's to report.
  const std::size_t held = events.size();
  for (;;) {
    s.advance(events);
    if (!s.transfer || events.size() != held) return;
    const auto now = Clock::now();
    if (auto limit = s.timed_out(now)) {
      s.fail(events, std::move(*limit));
      return;
    }
    if (now >= deadline) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min(deadline - now, s.until_limit(now)));
    const auto wait_ms = static_cast<DWORD>(std::clamp<std::int64_t>(wait.count(), 0, INFINITE - 1));
    const DWORD waited = WaitForSingleObject(s.wake->event.get(), wait_ms);
    if (waited == WAIT_FAILED) {
      s.fail(events, "cannot wait for the stream: " + win32::error_text(GetLastError()));
      return;
    }
    if (waited == WAIT_OBJECT_0 && s.woken.exchange(false)) {
      s.advance(events);
      return;
    }
  }
}

}  // namespace tidewell::platform
