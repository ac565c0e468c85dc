#include "navigation/window_handlers.h"

#include "log/log.h"
#include "navigation/navigation_policy.h"
#include "navigation/sign_in_hops.h"
#include "platform/url_opener.h"

namespace tidewell {
namespace {

void log_blocked(std::string_view url_text) {
  if (!log::enabled(log::Level::Warn)) return;
  const std::string shown = loggable_url(url_text);
  log::warn("blocked an unsupported navigation", {{"url", shown}});
}

}  // namespace

bool handle_navigation(const platform::AppHandle& app, std::string_view url_text, bool known_top_level) {
  auto parsed = url::Url::parse(url_text);
  if (!parsed) {
    log_blocked(url_text);
    return false;
  }
  const url::Url& url = *parsed;
  // Leaving for the system browser because of the host is decided for the top-level document only;
  // the platform stops such a top-level load before its request and asks again with
  // known_top_level set.
  if (!known_top_level && is_decided_at_top_level_only(url)) return true;

  NavigationDecision decision = decide_navigation(url);
  switch (decision.effect) {
    case NavigationEffect::None: break;
    case NavigationEffect::OpenExternally:
      if (const Status opened = platform::open_uri_externally(url.href()); !opened) {
        log::warn("failed to open an external URL", {{"error", opened.error()}});
      }
      break;
    case NavigationEffect::StartPrepareHop: start_prepare_hop(app, std::move(*decision.prepare_hop_url)); break;
    case NavigationEffect::LogBlocked: log_blocked(url.href()); break;
  }
  return decision.allow;
}

void handle_new_window(std::string_view url_text) {
  auto parsed = url::Url::parse(url_text);
  if (!parsed || !opens_externally_from_new_window(*parsed)) return;
  // The new-window path stays silent on failure: the page asked for a window, not a navigation.
  (void)platform::open_uri_externally(parsed->href());
}

}  // namespace tidewell
