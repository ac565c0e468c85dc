/*
 * Gets the service's cookies for a background thread, though only the UI thread may ask the window
 * for them. A job is posted there, the calling thread blocks until it is answered, dropped or
 * stopped, and the cookies become one header value. Whatever goes wrong comes back as an absent
 * value, with the reason only in the log.
 */
#include "notifications/cookie_source.h"

#include <memory>
#include <vector>

#include "config/identity.h"
#include "log/log.h"
#include "notifications/session_cookie.h"
#include "platform/common/call_on_main.h"

namespace tidewell::shell {
namespace {

// What the UI thread answers: no window (absent, silently), or the cookie operation's result.
struct CookieAnswer {
  // False in a default answer, which stands both for an application that is gone and for a missing
  // window.
  bool window = false;
  // Starts as an error and is looked at only once `window` is true.
  Result<std::vector<notifications::Cookie>> cookies = Error{""};
};

}  // namespace

std::optional<std::string> read_service_cookies(const platform::AppHandle& app, platform::StopSignal& stop) {
  // The job holds the application weakly, so this thread never holds the last reference through it.
  using Call = platform::MainCall<CookieAnswer>;
  Call call = platform::call_on_main<CookieAnswer>(
      *app, "tidewell cookie read",
      [weak = std::weak_ptr<platform::Application>(app)](const platform::Reply<CookieAnswer>& reply) {
        const auto shell = weak.lock();
        if (!shell) {
          reply(CookieAnswer{});
          return;
        }
        // The callback keeps its own copy of `reply`, so the cookies may arrive after this job has
        // returned.
        const bool window = shell->read_cookies(config::kMainWindowLabel, std::string(config::kServiceOrigin),
                                                [reply](Result<std::vector<notifications::Cookie>> result) {
                                                  reply(CookieAnswer{true, std::move(result)});
                                                });
        // Without this answer the calling thread would go on waiting for a window that does not
        // exist.
        if (!window) reply(CookieAnswer{});
      },
      stop);
  switch (call.end) {
    case Call::End::Answered: break;
    case Call::End::NotPosted:
      log::debug("notification stream: cookie read failed", {{"error", call.error}});
      return std::nullopt;
    case Call::End::Dropped:
      log::warn("notification stream: cookie task failed", {{"error", "the window dropped the cookie request"}});
      return std::nullopt;
    case Call::End::Stopped: return std::nullopt;
  }
  // There is an answer to dereference only because the other ends have returned above.
  CookieAnswer& result = *call.answer;
  if (!result.window) return std::nullopt;
  if (!result.cookies) {
    log::debug("notification stream: cookie read failed", {{"error", result.cookies.error()}});
    return std::nullopt;
  }
  return notifications::service_cookie_header(result.cookies.value());
}

}  // namespace tidewell::shell
