#pragma once
// How fast the window may take downloads and open them unasked. Every download the service's pages
// start is saved and then opened (or shown in the file manager), so a page that starts downloads in
// a loop would fill the Downloads folder and the screen: past a few a minute each new one is
// cancelled, and past one unasked open every few seconds a saved file is only announced.

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell::downloads {

// More than a person starts by hand in a minute, far fewer than a script can.
inline constexpr std::size_t kDownloadsPerMinute = 10;
// One file or folder window at a time, as a person would open them.
inline constexpr std::chrono::seconds kOpenSpacing{5};

// What the user is told once per burst, when its first download is cancelled: without it a page's
// later downloads would vanish with no word but a log line.
inline constexpr std::string_view kPaceNoticeTitle = "Downloads stopped";
std::string pace_notice_body();

enum class StartPace {
  Allowed,
  CancelledFirst,  // the first download cancelled in a burst: the one to report
  Cancelled,       // a later one in the same burst
};

// Used on one thread (the window's UI thread); times come from a steady clock.
class DownloadPace {
 public:
  using Clock = std::chrono::steady_clock;

  // A download starts at `now`: allowed while fewer than kDownloadsPerMinute were allowed in the
  // minute before it. A burst ends with the next allowed download.
  StartPace start(Clock::time_point now);
  // A saved file may be opened unasked at `now`: true (and counted) when the last unasked open was
  // at least kOpenSpacing before.
  bool may_open(Clock::time_point now);

 private:
  std::deque<Clock::time_point> allowed_;
  bool in_burst_ = false;
  std::optional<Clock::time_point> last_open_;
};

}  // namespace tidewell::downloads
