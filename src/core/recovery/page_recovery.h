#pragma once
// How the window recovers when the top-level load of a service page fails and when its web process
// ends, as a state machine without I/O: each input says what happened (and when), and the answer
// is the list of actions the window performs, in order.
//
//   ShowErrorPage  show our own error page (error_page.h) in place of the page.
//   Load           start loading the URL in the window, outside the callback that reported.
//   ScheduleRetry  arm the single retry timer, replacing any armed one; at its end answer RetryDue.
//   CancelRetry    disarm it.
//   LogLine        emit the log event.
//
// A failure streak starts with the first failed load of a service page and ends when any page but
// the error page commits: the streak logs one warning, and its end one info line. While a load
// failure shows, it is retried on a back-off (2, 4, 8, 16, then every 30 s) and at once when the
// network comes back or the user comes back to the window (it is focused). After a second end of the web process within
// 30 s the error page shows with no automatic retry: a page that takes its process down each time it loads would
// otherwise loop.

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
// A web process that ends again within this time of its previous end is not brought back.
inline constexpr std::chrono::seconds kProcessEndWindow{30};

// Why a load failed, as far as the user can act on it.
enum class LoadError {
  NoNetwork,     // the network or the host is unreachable
  HostNotFound,  // the name does not resolve
  Refused,       // nothing answers at the address
  TimedOut,
  Certificate,  // the server's TLS certificate is not trusted
  Other,
};

enum class ProcessEnd { Crashed, MemoryLimit, ByRequest };

// Inputs.
struct LoadFailed {  // the top-level load of `url` failed before any of it was shown
  std::string url;
  LoadError error = LoadError::Other;
  std::string error_text;  // for the log and the error page's details
};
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
                           WebProcessEnded>;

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
struct LogLine {
  log::Level level = log::Level::Info;
  std::string_view message;  // one of the fixed texts below
  std::string url;           // empty: no url field
  std::string error;         // empty: no error field
};
using Action = std::variant<ShowErrorPage, Load, ScheduleRetry, CancelRetry, LogLine>;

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
  std::vector<Action> on(const PageCommitted& committed);
  std::vector<Action> on(const WebProcessEnded& ended, Clock::time_point now);

  std::optional<Streak> streak_;
  std::optional<Clock::time_point> last_process_end_;
};

}  // namespace tidewell::recovery
