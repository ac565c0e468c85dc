#include "notifications/cookie_source.h"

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

}  // namespace

std::optional<std::string> read_service_cookies(const platform::AppHandle& app) {
  // Only the posted job holds the promise: if the UI thread drops the job unanswered, the promise
  // goes with it and the wait below ends with a broken promise instead of hanging.
  auto answer = std::make_shared<std::promise<CookieAnswer>>();
  std::future<CookieAnswer> future = answer->get_future();
  const Status posted = app->post_to_main([app, answer = std::move(answer)] {
    const bool window = app->read_cookies(config::kMainWindowLabel, std::string(config::kServiceOrigin),
                                          [answer](Result<std::vector<platform::Cookie>> result) {
                                            answer->set_value(CookieAnswer{true, std::move(result)});
                                          });
    if (!window) answer->set_value(CookieAnswer{});
  });
  if (!posted) {
    log::debug("notification stream: cookie read failed", {{"error", posted.error()}});
    return std::nullopt;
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
