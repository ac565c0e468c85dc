#include "deep_links/deep_link_handler.h"

#include "config/identity.h"
#include "deep_links/deep_links.h"
#include "log/log.h"
#include "navigation/navigation_policy.h"

namespace tidewell::shell {

void handle_deep_link_announcement(const platform::AppHandle& app, navigation::WindowGuard& guard,
                                   std::string_view payload) {
  const auto links = deep_links::parse_deep_link_payload(payload);
  if (!links) return;
  for (const url::Url& link : *links) handle_deep_link(app, guard, link);
}

void handle_deep_link(const platform::AppHandle& app, navigation::WindowGuard& guard, const url::Url& link) {
  const auto claim = deep_links::desktop_claim_url(link);
  if (!claim) {
    // A tidewell:// link that is not quite a sign-in link may still carry a live code.
    if (log::enabled(log::Level::Debug)) {
      const std::string shown = navigation::loggable_url(link.href());
      log::debug("ignoring an unrelated deep link", {{"url", shown}});
    }
    // The user opened a link of this app: show them the app, even if the link means nothing to it.
    app->present(config::kMainWindowLabel);
    return;
  }
  if (!app->has_window(config::kMainWindowLabel)) {
    log::warn("desktop auth link arrived before the window existed");
    return;
  }
  guard.expect_claim(*claim);
  if (const Status navigated = app->navigate(config::kMainWindowLabel, claim->href()); !navigated) {
    log::warn("could not navigate to the desktop claim", {{"error", navigated.error()}});
    return;
  }
  app->present(config::kMainWindowLabel);
}

}  // namespace tidewell::shell
