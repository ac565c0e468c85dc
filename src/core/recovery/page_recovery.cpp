#include "recovery/page_recovery.h"

#include <algorithm>
#include <iterator>

#include "config/identity.h"
#include "navigation/navigation_policy.h"
#include "recovery/error_page.h"

namespace tidewell::recovery {
namespace {

// The claim page's one-time code could still be claimed for a session: it never reaches the log.
std::string loggable(const url::Url& page) { return navigation::loggable_url(page.href()); }

constexpr std::string_view kStoppedWorking = "The page stopped working unexpectedly.";
constexpr std::string_view kStoppedWorkingHeadline = "Tidewell stopped working";

}  // namespace

std::chrono::seconds retry_delay(unsigned failures) {
  // 2, 4, 8 ... doubling from the first failure; the shift is bounded before it could overflow.
  const unsigned doublings = std::min(std::max(failures, 1U) - 1, 16U);
  return std::min(kFirstRetryDelay * (1 << doublings), kMaxRetryDelay);
}

bool is_service_page(const url::Url& url) {
  return url.scheme() == "https" && url.host() == std::optional<std::string_view>(config::kServiceHost);
}

std::string_view plain_reason(LoadError error) {
  switch (error) {
    case LoadError::NoNetwork: return "Your computer is not connected to the network.";
    case LoadError::HostNotFound: return "The Tidewell service cannot be found. Check your internet connection.";
    case LoadError::Refused: return "The Tidewell service is not answering right now.";
    case LoadError::TimedOut: return "The Tidewell service took too long to answer.";
    case LoadError::Certificate:
      return "The service's security certificate is not trusted, so Tidewell did not connect.";
    case LoadError::Cancelled: return "The page stopped loading before it could be shown.";
    case LoadError::Other: break;
  }
  return "The page could not be loaded.";
}

std::string_view plain_headline(LoadError error) {
  switch (error) {
    case LoadError::NoNetwork: return "You're offline";
    case LoadError::HostNotFound: return "Can't find Tidewell";
    case LoadError::Refused: return "Can't reach Tidewell";
    case LoadError::TimedOut: return "Tidewell is taking too long";
    case LoadError::Certificate: return "Can't connect to Tidewell securely";
    case LoadError::Cancelled:
    case LoadError::Other: break;
  }
  return "Can't load Tidewell";
}

std::string_view describe(ProcessEnd reason) {
  switch (reason) {
    case ProcessEnd::Crashed: return "crashed";
    case ProcessEnd::MemoryLimit: return "exceeded its memory limit";
    case ProcessEnd::ByRequest: return "ended on request";
  }
  return "ended";
}

std::vector<Action> PageRecovery::handle(const Input& input, Clock::time_point now) {
  if (const auto* failed = std::get_if<LoadFailed>(&input)) return on(*failed);
  if (const auto* committed = std::get_if<PageCommitted>(&input)) return on(*committed, now);
  if (const auto* started = std::get_if<LoadStarted>(&input)) return on(*started);
  if (std::holds_alternative<ResponseOverdue>(input)) return on_overdue();
  if (std::holds_alternative<ResponseStarted>(input) || std::holds_alternative<LoadStopped>(input)) {
    if (std::holds_alternative<LoadStopped>(input)) loading_.reset();
    if (!awaiting_response_) return {};
    awaiting_response_.reset();
    return {StopWatching{}};
  }
  if (std::holds_alternative<RetryDue>(input)) {
    if (!streak_) return {};
    return load(streak_->url);
  }
  if (std::holds_alternative<NetworkAvailable>(input)) {
    if (!streak_ || streak_->cause != Cause::LoadFailure) return {};
    // A new network is a fresh start: should this attempt fail too, the back-off begins again.
    streak_->failures = 0;
    return load(streak_->url, {CancelRetry{}});
  }
  if (std::holds_alternative<ErrorPageRequested>(input)) {
    if (!streak_) return {};
    return load(streak_->url, {CancelRetry{}});
  }
  if (std::holds_alternative<WindowFocused>(input)) {
    // The user is looking at the error page: try now rather than make them wait out the back-off.
    // A page that takes its process down keeps to its back-off.
    if (!streak_ || streak_->cause != Cause::LoadFailure) return {};
    return load(streak_->url, {CancelRetry{}});
  }
  return on(std::get<WebProcessEnded>(input), now);
}

std::vector<Action> PageRecovery::load(const std::string& url, std::vector<Action> before) {
  // The wait for a response starts now rather than when the web view reports the load's start: a
  // load that never starts (the web view has been seen to drop one now and then) must not end
  // the retries either.
  before.push_back(Load{url});
  before.push_back(WatchResponse{kResponseTimeout});
  awaiting_response_ = url;
  loading_ = url;
  return before;
}

std::vector<Action> PageRecovery::on(const LoadStarted& started) {
  loading_ = started.url;
  const auto page = url::Url::parse(started.url);
  if (page && is_service_page(*page)) {
    awaiting_response_ = page->href();
    return {WatchResponse{kResponseTimeout}};
  }
  if (!awaiting_response_) return {};
  awaiting_response_.reset();
  return {StopWatching{}};
}

std::vector<Action> PageRecovery::on_overdue() {
  if (!awaiting_response_) return {};
  const std::string url = std::move(*awaiting_response_);
  awaiting_response_.reset();
  // The cancellation that stopping the load reports is this failure, already counted.
  loading_.reset();
  std::vector<Action> actions{StopLoad{}};
  std::vector<Action> failed =
      on(LoadFailed{url, LoadError::TimedOut, "no response within " + std::to_string(kResponseTimeout.count()) + " s"});
  actions.insert(actions.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
  return actions;
}

std::vector<Action> PageRecovery::on(const LoadFailed& failed) {
  std::vector<Action> actions;
  const bool was_loading = loading_.has_value();
  loading_.reset();
  if (awaiting_response_) {
    awaiting_response_.reset();
    actions.push_back(StopWatching{});
  }
  // A cancellation with no load in progress is the end of a load already counted (one stopped
  // for its time-out).
  if (failed.error == LoadError::Cancelled && !was_loading) return actions;
  const auto page = url::Url::parse(failed.url);
  if (!page || !is_service_page(*page)) return actions;
  if (!streak_ || streak_->cause != Cause::LoadFailure) {
    actions.push_back(LogLine{log::Level::Warn, messages::kLoadFailed, loggable(*page), failed.error_text});
    streak_ = Streak{Cause::LoadFailure, {}, 0, {}};
  }
  streak_->url = page->href();
  ++streak_->failures;
  const std::string_view reason = plain_reason(failed.error);
  const auto delay = retry_delay(streak_->failures);
  // The countdown on a page already shown is kept up to date by the window (ScheduleRetry).
  if (std::string shown = std::string(reason) + '\n' + streak_->url + '\n' + failed.error_text;
      shown != streak_->shown) {
    actions.push_back(ShowErrorPage{std::string(reason), streak_->url, true, std::string(plain_headline(failed.error)),
                                    failed.error_text, delay});
    streak_->shown = std::move(shown);
  }
  actions.push_back(ScheduleRetry{delay});
  return actions;
}

std::vector<Action> PageRecovery::on(const PageCommitted& committed, Clock::time_point now) {
  std::vector<Action> actions;
  loading_.reset();
  if (awaiting_response_) {
    awaiting_response_.reset();
    actions.push_back(StopWatching{});
  }
  if (is_error_page_address(committed.url)) return actions;
  if (process_ends_ > 0 && !up_since_) up_since_ = now;
  if (!streak_) return actions;
  actions.push_back(CancelRetry{});
  // Only a document of the service is the page back; any other (none can be the web view's own
  // error text, which the window never shows) just ends the streak.
  const auto page = url::Url::parse(committed.url);
  if (streak_->cause == Cause::LoadFailure && page && is_service_page(*page)) {
    actions.push_back(LogLine{log::Level::Info, messages::kLoadedAgain, loggable(*page), std::string()});
  }
  streak_.reset();
  return actions;
}

std::vector<Action> PageRecovery::on(const WebProcessEnded& ended, Clock::time_point now) {
  std::vector<Action> actions{
      LogLine{log::Level::Warn, messages::kProcessEnded, std::string(), std::string(describe(ended.reason))}};
  if (ended.reason == ProcessEnd::ByRequest) return actions;
  // Again: the page ended its process before it was back, or within the window of being back.
  const bool again = process_ends_ > 0 && (!up_since_ || now - *up_since_ < kProcessEndWindow);
  process_ends_ = again ? process_ends_ + 1 : 1;
  up_since_.reset();

  // The page to bring back: the one a failure streak is retrying, else the window's own page when
  // it is a service page, else the start page.
  std::string target(config::kStartUrl);
  if (streak_) {
    target = streak_->url;
    streak_->shown.clear();  // it went with the process
  } else if (const auto page = url::Url::parse(ended.page_url); page && is_service_page(*page)) {
    target = page->href();
  }
  if (again) {
    // Brought back on the back-off of a failed load, from its first step: a page that takes its
    // process down each time it loads is tried less and less often, never left for dead.
    const auto delay = retry_delay(process_ends_ - 1);
    streak_ = Streak{Cause::ProcessEnds, target, process_ends_ - 1, {}};
    actions.push_back(CancelRetry{});
    actions.push_back(ShowErrorPage{std::string(kStoppedWorking), target, true, std::string(kStoppedWorkingHeadline),
                                    "the web view process " + std::string(describe(ended.reason)), delay});
    actions.push_back(ScheduleRetry{delay});
    return actions;
  }
  return load(target, std::move(actions));
}

}  // namespace tidewell::recovery
