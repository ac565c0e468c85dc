#pragma once
// How the window recovers when the top-level load of a service page fails and when its web process
// ends, as a state machine without I/O: each input says what happened (and when), and the answer
// is the list of actions the window performs, in order.
//
//   ShowErrorPage  show our own error page (error_page.h) in place of the page.
//   Load           start loading the URL in the window, outside the callback that reported.
//   ScheduleRetry  arm the single retry timer, replacing any armed one; at its end answer RetryDue.
//   CancelRetry    disarm it.
//   WatchResponse  arm the single response timer; at its end answer ResponseOverdue.
//   StopWatching   disarm it.
//   StopLoad       stop the window's load in progress.
//   LogLine        emit the log event.
//
// Any top-level load of a service page that ends without the service's document committed is a
// failure: one refused, cancelled or aborted on the way, or one that has had no response head
// within kResponseTimeout (it is then stopped). A window left on a blank page or on the web view's
// own error text is what a user cannot get out of, so no such end counts as the page being back.
//
// A failure streak starts with the first failed load of a service page and ends when a document of
// the service commits: the streak logs one warning, and its end one info line. While a load
// failure shows, it is retried on a back-off (2, 4, 8, 16, then every 30 s) and at once when the
// network comes back or the user comes back to the window (it is focused). The first end of the web process brings
// the page back at once. An end before the page is back, or within 30 s of its being back, shows the error page and
// brings the page back on the same back-off, counted from the ends in a row: a page that takes its process down
// each time it loads would otherwise loop, and a window left on the error page for good is one the user cannot get
// out of. The network's return and the window's focus do not cut that wait short.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "log/log.h"
#include "url/url.h"

namespace tidewell::recovery {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kFirstRetryDelay{2};
// A service that is back is found within this long: waiting longer saves the service next to
// nothing and leaves a user who is looking at the window waiting for the calendar.
inline constexpr std::chrono::seconds kMaxRetryDelay{30};
// A web process that ends within this time of its page being back (or before it is back) ended again: the page
// comes back on the back-off.
inline constexpr std::chrono::seconds kProcessEndWindow{30};
// A top-level load with no response head after this long is stopped and counts as timed out. The
// system's own connect time-out is over two minutes (the SYN retries), during which the window
// would show the old page with no sign of trouble; a service that has not begun to answer in 30 s
// is, for someone waiting at the window, not answering.
inline constexpr std::chrono::seconds kResponseTimeout{30};

// Why a load failed, as far as the user can act on it.
enum class LoadError {
  NoNetwork,     // the network or the host is unreachable
  HostNotFound,  // the name does not resolve
  Refused,       // nothing answers at the address
  TimedOut,
  Certificate,  // the server's TLS certificate is not trusted
  Cancelled,    // the load was stopped on the way by something other than a newer load
  Other,
};

enum class ProcessEnd { Crashed, MemoryLimit, ByRequest };

// Inputs.
struct LoadFailed {  // the top-level load of `url` failed before any of it was shown
  std::string url;
  LoadError error = LoadError::Other;
  std::string error_text;  // for the log and the error page's details
};
struct LoadStarted {  // a top-level load of `url` began (a navigation, a reload, a retry)
  std::string url;
};
struct ResponseStarted {};  // the top-level load in progress has its response head
struct ResponseOverdue {};  // the response timer ended
// A top-level load that ended with nothing to recover from: the navigation policy stopped it or
// its response became a download. The page shown before stays.
struct LoadStopped {};
struct PageCommitted {  // a top-level document (ours or the service's) started to show
  std::string url;
};
struct RetryDue {};
struct NetworkAvailable {};    // the system says the network changed and is available
struct ErrorPageRequested {};  // a reload or history step onto the error page: try again now
struct WindowFocused {};       // the window became the focused window: the user is looking at it
struct WebProcessEnded {
  ProcessEnd reason = ProcessEnd::Crashed;
  std::string page_url;  // the window's page when it ended
};
using Input = std::variant<LoadFailed, PageCommitted, RetryDue, NetworkAvailable, ErrorPageRequested, WindowFocused,
                           WebProcessEnded, LoadStarted, ResponseStarted, ResponseOverdue, LoadStopped>;

// Actions.
struct ShowErrorPage {
  std::string reason;               // one line in plain words
  std::string retry_url;            // what "Try again" loads
  bool retrying = false;            // the window tries again by itself
  std::string headline;             // what is wrong, in a few words
  std::string details;              // the error's own text, for support; may be empty
  std::chrono::seconds retry_in{};  // when retrying: the wait before the next attempt
};
struct Load {
  std::string url;
};
struct ScheduleRetry {
  std::chrono::seconds delay{};
};
struct CancelRetry {};
struct WatchResponse {
  std::chrono::seconds timeout{};
};
struct StopWatching {};
struct StopLoad {};
struct LogLine {
  log::Level level = log::Level::Info;
  std::string_view message;  // one of the fixed texts below
  std::string url;           // empty: no url field
  std::string error;         // empty: no error field
};
using Action =
    std::variant<ShowErrorPage, Load, ScheduleRetry, CancelRetry, LogLine, WatchResponse, StopWatching, StopLoad>;

namespace messages {
inline constexpr std::string_view kLoadFailed = "page load failed";
inline constexpr std::string_view kLoadedAgain = "page loaded again";
inline constexpr std::string_view kProcessEnded = "web view process ended";
}  // namespace messages

// The wait before the next attempt after the `failures`-th failure of a streak (1 for the first).
std::chrono::seconds retry_delay(unsigned failures);

// A page of the service: https on the service host, any port.
bool is_service_page(const url::Url& url);

std::string_view plain_reason(LoadError error);
std::string_view plain_headline(LoadError error);
std::string_view describe(ProcessEnd reason);

class PageRecovery {
 public:
  std::vector<Action> handle(const Input& input, Clock::time_point now);

 private:
  enum class Cause { LoadFailure, ProcessEnds };
  struct Streak {
    Cause cause = Cause::LoadFailure;
    std::string url;  // what a retry loads
    unsigned failures = 0;
    // The reason and page of the error page on show. A failed attempt leaves the shown document
    // in place, so the page is shown again only when what it says changes.
    std::string shown;
  };

  std::vector<Action> on(const LoadFailed& failed);
  std::vector<Action> on(const PageCommitted& committed, Clock::time_point now);
  std::vector<Action> on(const WebProcessEnded& ended, Clock::time_point now);
  std::vector<Action> on(const LoadStarted& started);
  std::vector<Action> load(const std::string& url, std::vector<Action> before = {});
  std::vector<Action> on_overdue();

  std::optional<Streak> streak_;
  // The service page whose top-level load is in progress and has no response head yet.
  std::optional<std::string> awaiting_response_;
  // The load in progress: a cancellation is a failure only while one is (the load a time-out
  // stopped has been counted already).
  std::optional<std::string> loading_;
  // The web process's ends in a row (none once the page has been back for kProcessEndWindow), and
  // since when the page has been back after the last of them.
  unsigned process_ends_ = 0;
  std::optional<Clock::time_point> up_since_;
};

}  // namespace tidewell::recovery
