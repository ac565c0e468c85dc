#pragma once
// The notification stream's connection logic as a state machine without I/O.
//
// The machine never reads cookies, opens sockets or sleeps: each input says what happened (and
// when), and the answer is the list of actions the driver performs, in order. Driver loop:
//
//   StreamClient client;
//   perform(client.start(now));
//   for each thing that happens: perform(client.handle(input, now));
//
// where perform() carries out the actions:
//   ReadCookies       read the service cookie header; answer CookiesRead.
//   Connect           send the stream request with that Cookie header; answer ResponseHead with the
//                     status, or ConnectFailed with the transport's error text.
//   StartStream       read the response body with a fresh EventStreamParser; answer each item it
//                     yields (ServerSentEvent or StreamError), a read failure as StreamError, and
//                     the end of the body as StreamEnd.
//   CloseStream       drop the response and its connection; nothing more of it is fed in.
//   StartTimer        arm the single timer, replacing any armed one; at its deadline answer
//                     TimerFired with the same id.
//   ShowNotification  show the payload.
//   LogLine           emit the log event (target tidewell_desktop_lib).
//
// Exactly one ReadCookies or Connect is outstanding at a time, and the machine expects its answer
// before anything but stream items. Stream items that arrive while the session is being checked
// are queued and handled in order once the check has passed, as the connection would buffer them;
// the driver may also stop reading during a check. An input that does not fit the current state
// (an answer nobody asked for, an item of a closed stream, a replaced timer) is ignored.
//
// A cookie header that cannot be sent as an HTTP header value (it holds a control character) is
// refused here, before any Connect: the transport never sees it, and the attempt fails with
// "notification stream: connect failed" like a transport failure.
//
// The Cookie header and the session value never appear in a LogLine.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "log/log.h"
#include "notifications/event_stream_parser.h"
#include "notifications/payload.h"

namespace tidewell::notifications {

using StreamClock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kInitialReconnectDelay = std::chrono::seconds(2);
inline constexpr std::chrono::milliseconds kMaxReconnectDelay = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kQuietTimeout = std::chrono::seconds(60);

// Inputs. ServerSentEvent and StreamError come from the event-stream parser (or, for a body read
// failure, from the transport).
struct CookiesRead {
  std::optional<std::string> header;  // absent: no usable cookies now
};
struct ResponseHead {
  int status = 0;
};
struct ConnectFailed {
  std::string error;
};
struct StreamEnd {};
struct TimerFired {
  std::uint64_t timer = 0;
};
// The window's page came back from the service after an outage: the service answers again, so a
// reconnection that waits out its back-off is made now, and the back-off starts again from its
// first step. Reminders sent while the stream waited would otherwise be lost.
struct ServiceBack {};

using StreamInput = std::variant<CookiesRead, ResponseHead, ConnectFailed, ServerSentEvent, StreamError, StreamEnd,
                                 TimerFired, ServiceBack>;

// Actions.
struct ReadCookies {};
struct Connect {
  std::string cookie_header;
};
struct StartStream {};
struct CloseStream {};
enum class TimerKind {
  Reconnect,  // the back-off wait before the next attempt
  Quiet,      // no event for this long on an open stream: check the session
};
struct StartTimer {
  std::uint64_t timer = 0;
  TimerKind kind = TimerKind::Reconnect;
  std::chrono::milliseconds delay{};
  StreamClock::time_point deadline{};
};
struct ShowNotification {
  NotificationPayload payload;
};
struct LogField {
  std::string_view name;  // "error" or "status"
  std::string value;
};
// Every log event of the stream has at most one field.
struct LogLine {
  log::Level level = log::Level::Info;
  std::string_view message;  // one of the fixed texts below, with static storage
  std::optional<LogField> field;
};

using StreamAction =
    std::variant<ReadCookies, Connect, StartStream, CloseStream, StartTimer, ShowNotification, LogLine>;

// The stream's log messages, exactly as they appear in the log.
namespace stream_messages {
inline constexpr std::string_view kNoCookies = "notification stream: no cookies, signed out";
inline constexpr std::string_view kNotConnected = "notification stream: not connected";
inline constexpr std::string_view kConnectFailed = "notification stream: connect failed";
inline constexpr std::string_view kConnected = "notification stream connected";
inline constexpr std::string_view kBadPayload = "notification stream: bad payload";
inline constexpr std::string_view kSessionChanged = "notification stream: session changed, reconnecting";
inline constexpr std::string_view kEnded = "notification stream ended";
}  // namespace stream_messages

// The only event type that is shown; compared exactly, case included.
inline constexpr std::string_view kNotificationEventType = "notification";

// The session checks of an open stream, given the cookie header read now and the session value
// the stream was opened with. Both report a change when the session value differs. They part only
// when the web view holds no cookie at all and the stream was opened without a session cookie:
// - after a "notification" event that is a change: the event is about to be shown, and a page
//   that has lost every cookie (signed out, or the window is gone) vouches for nobody;
// - after silence it is not: nothing is about to be shown, and a stream opened without a session
//   has lost nothing by the cookies going; reconnecting would only find none.
bool session_changed_at_event(const std::optional<std::string>& cookie_header,
                              const std::optional<std::string>& connected_session);
bool session_changed_at_silence(const std::optional<std::string>& cookie_header,
                                const std::optional<std::string>& connected_session);

class StreamClient {
 public:
  // The first attempt: reads the cookies.
  std::vector<StreamAction> start(StreamClock::time_point now);

  std::vector<StreamAction> handle(StreamInput input, StreamClock::time_point now);

 private:
  enum class State {
    NotStarted,
    ReadingCookies,  // for a connection attempt
    Connecting,
    Streaming,
    CheckingAfterEvent,    // a "notification" event waits for the session check
    CheckingAfterSilence,  // the quiet timeout ran out
    Waiting,
  };
  using StreamItem = std::variant<ServerSentEvent, StreamError, StreamEnd>;
  using Actions = std::vector<StreamAction>;

  void on(CookiesRead&& input, StreamClock::time_point now, Actions& out);
  void on(ResponseHead&& input, StreamClock::time_point now, Actions& out);
  void on(ConnectFailed&& input, StreamClock::time_point now, Actions& out);
  void on(ServerSentEvent&& input, StreamClock::time_point now, Actions& out);
  void on(StreamError&& input, StreamClock::time_point now, Actions& out);
  void on(StreamEnd&& input, StreamClock::time_point now, Actions& out);
  void on(TimerFired&& input, StreamClock::time_point now, Actions& out);
  void on(ServiceBack&& input, StreamClock::time_point now, Actions& out);

  void attempt(std::optional<std::string>&& header, StreamClock::time_point now, Actions& out);
  void finish_check(const std::optional<std::string>& header, StreamClock::time_point now, Actions& out);
  void stream_item(StreamItem&& item, StreamClock::time_point now, Actions& out);
  void handle_item(StreamItem&& item, StreamClock::time_point now, Actions& out);
  void resume_streaming(StreamClock::time_point now, Actions& out);
  void close(StreamClock::time_point now, Actions& out);
  void wait(StreamClock::time_point now, Actions& out);
  void start_timer(TimerKind kind, std::chrono::milliseconds delay, StreamClock::time_point now, Actions& out);
  void read_cookies(State next, Actions& out);

  State state_ = State::NotStarted;
  std::chrono::milliseconds delay_ = kInitialReconnectDelay;
  // The session value of the header the open stream (or the attempt under way) was sent with.
  std::optional<std::string> connected_session_;
  // The data of the "notification" event whose session check is under way.
  std::string checked_data_;
  std::deque<StreamItem> pending_;
  std::uint64_t next_timer_ = 1;
  std::optional<std::uint64_t> live_timer_;
};

}  // namespace tidewell::notifications
