#include "notifications/stream_client.h"

#include <algorithm>
#include <utility>

#include "notifications/http_status.h"
#include "notifications/session_cookie.h"

namespace tidewell::notifications {
namespace {

namespace msg = stream_messages;

LogLine log_line(log::Level level, std::string_view message) { return LogLine{level, message, std::nullopt}; }

LogLine log_line(log::Level level, std::string_view message, std::string_view field, std::string value) {
  return LogLine{level, message, LogField{field, std::move(value)}};
}

// The header's own text must never reach the log, whatever refused it.
constexpr std::string_view kUnsendableCookies =
    "the cookie header is not a valid HTTP header value (it contains a control character)";

}  // namespace

bool session_changed_at_event(const std::optional<std::string>& cookie_header,
                              const std::optional<std::string>& connected_session) {
  // Absent counts as a change even when the stream was also opened without a session, where
  // comparing two absent values would say "unchanged".
  if (!cookie_header) return true;
  return session_value(*cookie_header) != connected_session;
}

bool session_changed_at_silence(const std::optional<std::string>& cookie_header,
                                const std::optional<std::string>& connected_session) {
  if (!cookie_header) return connected_session.has_value();
  // Absent and empty differ here: a header "a=1" matches a stream opened without a session, while
  // "tidewell_session=" does not.
  return session_value(*cookie_header) != connected_session;
}

std::vector<StreamAction> StreamClient::start(StreamClock::time_point /*now*/) {
  Actions out;
  // A second start would put another cookie read beside the one outstanding.
  if (state_ != State::NotStarted) return out;
  delay_ = kInitialReconnectDelay;
  read_cookies(State::ReadingCookies, out);
  return out;
}

std::vector<StreamAction> StreamClient::handle(StreamInput input, StreamClock::time_point now) {
  Actions out;
  if (state_ == State::NotStarted) return out;
  std::visit([&](auto&& in) { on(std::forward<decltype(in)>(in), now, out); }, std::move(input));
  return out;
}

void StreamClient::on(CookiesRead&& input, StreamClock::time_point now, Actions& out) {
  switch (state_) {
    case State::ReadingCookies: attempt(std::move(input.header), now, out); return;
    case State::CheckingAfterEvent:
    case State::CheckingAfterSilence: finish_check(input.header, now, out); return;
    default: return;
  }
}

void StreamClient::attempt(std::optional<std::string>&& header, StreamClock::time_point now, Actions& out) {
  if (!header) {
    out.emplace_back(log_line(log::Level::Debug, msg::kNoCookies));
    wait(now, out);
    return;
  }
  // Taken before the header is moved into Connect below; later checks compare against this value.
  connected_session_ = session_value(*header);
  if (!is_valid_header_value(*header)) {
    out.emplace_back(log_line(log::Level::Warn, msg::kConnectFailed, "error", std::string(kUnsendableCookies)));
    wait(now, out);
    return;
  }
  state_ = State::Connecting;
  out.emplace_back(Connect{std::move(*header)});
}

void StreamClient::on(ResponseHead&& input, StreamClock::time_point now, Actions& out) {
  if (state_ != State::Connecting) return;
  if (input.status < 200 || input.status > 299) {
    out.emplace_back(log_line(log::Level::Debug, msg::kNotConnected, "status", status_text(input.status)));
    out.emplace_back(CloseStream{});
    // Calls wait() and not close(), so the back-off keeps growing across refused attempts.
    wait(now, out);
    return;
  }
  out.emplace_back(log_line(log::Level::Info, msg::kConnected));
  out.emplace_back(StartStream{});
  state_ = State::Streaming;
  start_timer(TimerKind::Quiet, kQuietTimeout, now, out);
}

void StreamClient::on(ConnectFailed&& input, StreamClock::time_point now, Actions& out) {
  if (state_ != State::Connecting) return;
  out.emplace_back(log_line(log::Level::Warn, msg::kConnectFailed, "error", std::move(input.error)));
  wait(now, out);
}

void StreamClient::on(ServerSentEvent&& input, StreamClock::time_point now, Actions& out) {
  stream_item(std::move(input), now, out);
}

void StreamClient::on(StreamError&& input, StreamClock::time_point now, Actions& out) {
  stream_item(std::move(input), now, out);
}

void StreamClient::on(StreamEnd&& input, StreamClock::time_point now, Actions& out) {
  stream_item(StreamItem{input}, now, out);
}

void StreamClient::stream_item(StreamItem&& item, StreamClock::time_point now, Actions& out) {
  switch (state_) {
    case State::Streaming:
      handle_item(std::move(item), now, out);
      // An item of any event type restarts the quiet period. If handling it began a check or
      // closed the stream, no quiet timer may start: after a close it would replace the reconnect
      // timer.
      if (state_ == State::Streaming) start_timer(TimerKind::Quiet, kQuietTimeout, now, out);
      return;
    case State::CheckingAfterEvent:
    case State::CheckingAfterSilence: pending_.push_back(std::move(item)); return;
    default: return;  // the stream it came from is closed
  }
}

void StreamClient::handle_item(StreamItem&& item, StreamClock::time_point now, Actions& out) {
  if (auto* event = std::get_if<ServerSentEvent>(&item)) {
    if (event->type != kNotificationEventType) return;
    // Held back undecoded until the cookies are read, so nothing is shown before the session check
    // passes.
    checked_data_ = std::move(event->data);
    read_cookies(State::CheckingAfterEvent, out);
  } else if (auto* error = std::get_if<StreamError>(&item)) {
    out.emplace_back(log_line(log::Level::Info, msg::kEnded, "error", std::move(error->message)));
    close(now, out);
  } else {
    close(now, out);  // a clean end is not worth a log line
  }
}

void StreamClient::finish_check(const std::optional<std::string>& header, StreamClock::time_point now, Actions& out) {
  // Read first, because both close() and resume_streaming() overwrite the state.
  const bool after_event = state_ == State::CheckingAfterEvent;
  const bool changed = after_event ? session_changed_at_event(header, connected_session_)
                                   : session_changed_at_silence(header, connected_session_);
  if (changed) {
    out.emplace_back(log_line(log::Level::Info, msg::kSessionChanged));
    close(now, out);
    return;
  }
  if (after_event) {
    Result<NotificationPayload> result = parse_notification_payload(checked_data_);
    checked_data_ = std::string();
    if (result) {
      out.emplace_back(ShowNotification{std::move(result).value()});
    } else {
      out.emplace_back(log_line(log::Level::Warn, msg::kBadPayload, "error", result.error()));
    }
  }
  // A bad payload also gets here: it costs one notification, not the connection.
  resume_streaming(now, out);
}

void StreamClient::resume_streaming(StreamClock::time_point now, Actions& out) {
  state_ = State::Streaming;
  // Handling an item can leave Streaming. With two notifications queued, the first starts a new
  // check and the second stays queued until that check passes.
  while (state_ == State::Streaming && !pending_.empty()) {
    // Moved out before handling, since a close empties the queue.
    StreamItem item = std::move(pending_.front());
    pending_.pop_front();
    handle_item(std::move(item), now, out);
  }
  if (state_ == State::Streaming) start_timer(TimerKind::Quiet, kQuietTimeout, now, out);
}

void StreamClient::on(TimerFired&& input, StreamClock::time_point /*now*/, Actions& out) {
  // If timer 4 has replaced timer 3, a late firing of 3 is dropped here.
  if (!live_timer_ || *live_timer_ != input.timer) return;
  live_timer_.reset();
  // Doubling happens after the wait, so successive failures wait 2, 4, 8, 16, 32 and then 60
  // seconds.
  if (state_ == State::Waiting) {
    // The cap also keeps the doubling far from overflow.
    delay_ = std::min(delay_ * 2, kMaxReconnectDelay);
    read_cookies(State::ReadingCookies, out);
  } else if (state_ == State::Streaming) {
    read_cookies(State::CheckingAfterSilence, out);
  }
}

void StreamClient::on(ServiceBack&& /*input*/, StreamClock::time_point /*now*/, Actions& out) {
  if (state_ != State::Waiting) return;  // connected, or an attempt is under way already
  delay_ = kInitialReconnectDelay;
  read_cookies(State::ReadingCookies, out);
}

void StreamClient::close(StreamClock::time_point now, Actions& out) {
  out.emplace_back(CloseStream{});
  pending_.clear();
  checked_data_ = std::string();
  // Only a stream that had opened is closed this way, so its next attempt starts again from the
  // shortest delay.
  delay_ = kInitialReconnectDelay;
  wait(now, out);
}

void StreamClient::wait(StreamClock::time_point now, Actions& out) {
  state_ = State::Waiting;
  start_timer(TimerKind::Reconnect, delay_, now, out);
}

void StreamClient::start_timer(TimerKind kind, std::chrono::milliseconds delay, StreamClock::time_point now,
                               Actions& out) {
  const std::uint64_t id = next_timer_++;
  // Only the newest id is live, and ids are not reused, so starting a timer also cancels the
  // previous one.
  live_timer_ = id;
  out.emplace_back(StartTimer{id, kind, delay, now + delay});
}

void StreamClient::read_cookies(State next, Actions& out) {
  // No timer runs while cookies are read: a check must not be interrupted by a quiet timeout.
  live_timer_.reset();
  state_ = next;
  out.emplace_back(ReadCookies{});
}

}  // namespace tidewell::notifications
