#include "navigation/window_handlers.h"

#include "config/identity.h"
#include "log/log.h"
#include "navigation/sign_in_hops.h"
#include "platform/navigation/url_opener.h"

namespace tidewell::shell {
namespace {

void log_blocked(std::string_view url_text) {
  if (!log::enabled(log::Level::Warn)) return;
  const std::string shown = navigation::loggable_url(url_text);
  log::warn("blocked an unsupported navigation", {{"url", shown}});
}

// The claim's query holds a sign-in code: the log shows where it went, never the code.
void log_blocked_claim(const url::Url& url) {
  if (!log::enabled(log::Level::Warn)) return;
  const std::string shown = url.origin() + std::string(url.path());
  log::warn("stopped a page's navigation to the sign-in claim", {{"url", shown}});
}

void note_unlisted_origin(const url::Url& url) {
  std::string origin = url.origin();
  // An opaque origin (a data: document) is named by its scheme.
  if (origin == "null") origin = std::string(url.scheme()) + ":";
  log::debug("kept an unlisted origin out of the window", {{"url", origin}});
}

// A step back into the sign-in's prepare page, or a retry of it, would start the sign-in again.
void log_blocked_prepare_hop(const url::Url& url) {
  if (!log::enabled(log::Level::Warn)) return;
  const std::string shown = url.origin() + std::string(url.path());
  log::warn("stopped a return to the desktop sign-in", {{"url", shown}});
}

// Loads `url` in the window once the callback that decided it has returned: WebKit must not be
// asked to navigate from inside its own policy or load signals.
void load_instead(const platform::AppHandle& app, const url::Url& url) {
  const Status posted = app->post_to_main("tidewell service page load", [app, href = url.href()] {
    // No window any more: nothing to load it in and nothing to report.
    if (!app->has_window(config::kMainWindowLabel)) return;
    if (const Status navigated = app->navigate(config::kMainWindowLabel, href); !navigated) {
      log::warn("could not load a service page", {{"error", navigated.error()}});
    }
  });
  if (!posted) log::warn("could not load a service page", {{"error", posted.error()}});
}

}  // namespace

bool handle_navigation(const platform::AppHandle& app, navigation::WindowGuard& guard, std::string_view url_text,
                       navigation::NavigationStage stage) {
  navigation::NavigationDecision decision = guard.decide(url_text, stage);
  if (!decision.subject) {
    if (decision.effect != navigation::NavigationEffect::None) log_blocked(url_text);
    return decision.allow;
  }
  const url::Url& url = *decision.subject;
  switch (decision.effect) {
    case navigation::NavigationEffect::None: break;
    case navigation::NavigationEffect::OpenExternally:
      if (const Status opened = platform::open_uri_externally(navigation::external_form(url)); !opened) {
        log::warn("failed to open an external URL", {{"error", opened.error()}});
      }
      break;
    case navigation::NavigationEffect::StartPrepareHop:
      start_prepare_hop(app, std::move(*decision.prepare_hop_url));
      break;
    case navigation::NavigationEffect::LogBlocked: log_blocked(url.href()); break;
    case navigation::NavigationEffect::LoadInstead: load_instead(app, *decision.load_instead); break;
    case navigation::NavigationEffect::NoteUnlistedOrigin: note_unlisted_origin(url); break;
    case navigation::NavigationEffect::LogBlockedClaim: log_blocked_claim(url); break;
    case navigation::NavigationEffect::LogBlockedPrepareHop: log_blocked_prepare_hop(url); break;
  }
  return decision.allow;
}

void handle_new_window(std::string_view url_text, bool /*user_gesture*/) {
  auto parsed = url::Url::parse(url_text);
  if (!parsed || !navigation::opens_externally_from_new_window(*parsed)) return;
  // The new-window path stays silent on failure: the page asked for a window, not a navigation.
  (void)platform::open_uri_externally(navigation::external_form(*parsed));
}

bool handle_subresource(std::string_view url_text) {
  const auto parsed = url::Url::parse(url_text);
  return !parsed || !navigation::is_sign_in_claim(*parsed);
}

}  // namespace tidewell::shell
