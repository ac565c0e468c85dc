#include "downloads/download_pace.h"

namespace tidewell::downloads {

std::string pace_notice_body() {
  return "The page started more than " + std::to_string(kDownloadsPerMinute) +
         " downloads in a minute; the others were not saved.";
}

StartPace DownloadPace::start(Clock::time_point now) {
  while (!allowed_.empty() && now - allowed_.front() >= std::chrono::minutes(1)) allowed_.pop_front();
  if (allowed_.size() < kDownloadsPerMinute) {
    allowed_.push_back(now);
    in_burst_ = false;
    return StartPace::Allowed;
  }
  // Cancelled starts are not recorded in allowed_, so repeated attempts do not prolong the wait.
  if (in_burst_) return StartPace::Cancelled;
  in_burst_ = true;
  return StartPace::CancelledFirst;
}

bool DownloadPace::may_open(Clock::time_point now) {
  if (last_open_ && now - *last_open_ < kOpenSpacing) return false;
  last_open_ = now;
  return true;
}

}  // namespace tidewell::downloads
