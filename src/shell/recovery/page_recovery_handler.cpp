/*
 * Turns the decisions of a recovery state machine into calls on the window's page. Each event goes
 * to the shared PageRecovery with the current time, and the actions it returns are performed in
 * their order. One of its log lines also serves as the signal that the page is back.
 */
#include "recovery/page_recovery_handler.h"

#include <chrono>
#include <memory>
#include <optional>

#include "log/log.h"
#include "recovery/error_page.h"

namespace tidewell::shell {
namespace {

// Tests the action's types one after another. A new action type without a branch here compiles and
// does nothing.
void perform(const recovery::Action& action, platform::PageControl& page, const std::function<void()>& page_back) {
  if (const auto* show = std::get_if<recovery::ShowErrorPage>(&action)) {
    page.show_error_page(recovery::error_page_html(
        {show->headline, show->reason, show->details, show->retry_url,
         show->retrying ? std::optional<std::chrono::seconds>(show->retry_in) : std::nullopt}));
  } else if (const auto* load = std::get_if<recovery::Load>(&action)) {
    page.load(load->url);
  } else if (const auto* retry = std::get_if<recovery::ScheduleRetry>(&action)) {
    page.retry_after(retry->delay);
  } else if (std::holds_alternative<recovery::CancelRetry>(action)) {
    page.cancel_retry();
  } else if (const auto* watch = std::get_if<recovery::WatchResponse>(&action)) {
    page.watch_response(watch->timeout);
  } else if (std::holds_alternative<recovery::StopWatching>(action)) {
    page.stop_watching();
  } else if (std::holds_alternative<recovery::StopLoad>(action)) {
    page.stop_load();
  } else if (const auto* line = std::get_if<recovery::LogLine>(&action)) {
    // Each event has the fields the log's catalogue gives it, an empty value included, so a line
    // reads the same whatever the page or the error was.
    if (line->message == recovery::messages::kLoadedAgain) {
      log::emit(line->level, log::kTarget, line->message, {{"url", line->url}});
      if (page_back) page_back();
    } else if (line->message == recovery::messages::kProcessEnded) {
      log::emit(line->level, log::kTarget, line->message, {{"error", line->error}});
    } else {
      log::emit(line->level, log::kTarget, line->message, {{"url", line->url}, {"error", line->error}});
    }
  }
}

}  // namespace

decltype(platform::WindowSettings::page_recovery) make_page_recovery_handler(std::function<void()> page_back) {
  // Shared by the copies of the handler; all calls come on the UI thread.
  auto recovery = std::make_shared<recovery::PageRecovery>();
  return [recovery, page_back = std::move(page_back)](const recovery::Input& event, platform::PageControl& page) {
    // The list is complete, from a single clock reading, before the first action touches the page.
    const auto actions = recovery->handle(event, recovery::Clock::now());
    for (const recovery::Action& action : actions) perform(action, page, page_back);
    // True means that recovery had something to do for this event; an event that yields no actions
    // gives false.
    return !actions.empty();
  };
}

}  // namespace tidewell::shell
