#include "notifications/cookie_source.h"

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "config/identity.h"
#include "log/log.h"
#include "notifications/session_cookie.h"

namespace tidewell::notifications {
namespace {

// What the UI thread answers: no window (absent, silently), or the cookie operation's result.
struct CookieAnswer {
  bool window = false;
  Result<std::vector<platform::Cookie>> cookies = Error{""};
};

constexpr std::chrono::milliseconds kStopCheck{100};

}  // namespace

std::optional<std::string> read_service_cookies(const platform::AppHandle& app, const std::stop_token& stop) {
  // Only the posted job holds the promise: if the UI thread drops the job unanswered, the promise
  // goes with it and the wait below ends with a broken promise instead of hanging. The job holds
  // the application weakly, so this thread never holds the last reference through it.
  auto answer = std::make_shared<std::promise<CookieAnswer>>();
  std::future<CookieAnswer> future = answer->get_future();
  const Status posted = app->post_to_main(
      "tidewell cookie read", [weak = std::weak_ptr<platform::Application>(app), answer = std::move(answer)] {
        const auto shell = weak.lock();
        if (!shell) {
          answer->set_value(CookieAnswer{});
          return;
        }
        const bool window = shell->read_cookies(config::kMainWindowLabel, std::string(config::kServiceOrigin),
                                                [answer](Result<std::vector<platform::Cookie>> result) {
                                                  answer->set_value(CookieAnswer{true, std::move(result)});
                                                });
        if (!window) answer->set_value(CookieAnswer{});
      });
  if (!posted) {
    log::debug("notification stream: cookie read failed", {{"error", posted.error()}});
    return std::nullopt;
  }

  // A job posted as the event loop ends may never run: the wait gives up when the stream stops.
  while (future.wait_for(kStopCheck) != std::future_status::ready) {
    if (stop.stop_requested()) return std::nullopt;
  }
  CookieAnswer result;
  try {
    result = future.get();
  } catch (const std::future_error& e) {
    // The UI thread dropped the request without answering it (its loop ended first).
    log::warn("notification stream: cookie task failed", {{"error", e.what()}});
    return std::nullopt;
  }
  if (!result.window) return std::nullopt;
  if (!result.cookies) {
    log::debug("notification stream: cookie read failed", {{"error", result.cookies.error()}});
    return std::nullopt;
  }
  std::vector<Cookie> pairs;
  pairs.reserve(result.cookies.value().size());
  for (auto& cookie : result.cookies.value()) pairs.push_back(Cookie{std::move(cookie.name), std::move(cookie.value)});
  return service_cookie_header(pairs);
}

}  // namespace tidewell::notifications
