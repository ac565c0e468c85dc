#include "navigation/window_guard.h"

#include <algorithm>
#include <utility>

#include "navigation/dropped_links.h"
#include "navigation/sign_in_paths.h"
#include "navigation/top_level_rules.h"

namespace tidewell::navigation {
namespace {

// Links handed over together are loaded one after the other; more than this many in flight is no
// sign-in anyone makes.
constexpr std::size_t kMaxAwaitedClaims = 4;

bool is_shell_load_stage(NavigationStage stage) {
  return stage == NavigationStage::Requested || stage == NavigationStage::RedirectRequested;
}

}  // namespace

void WindowGuard::expect_claim(const url::Url& claim) {
  std::erase(awaited_claims_, claim.href());
  if (awaited_claims_.size() == kMaxAwaitedClaims) awaited_claims_.erase(awaited_claims_.begin());
  awaited_claims_.push_back(claim.href());
}

// The claim stays awaited while it is retried; the prepare page is let through once, for the load
// the guard asked for, so neither a retry nor a step back through history starts the sign-in
// again.
bool WindowGuard::admit_shell_load(const url::Url& url) {
  const SignInPathReading reading = read_sign_in_path(url);
  if (!reading.as_sent) return false;
  if (reading.path == SignInPath::Claim) {
    return std::find(awaited_claims_.begin(), awaited_claims_.end(), url.href()) != awaited_claims_.end();
  }
  if (reading.path == SignInPath::DesktopPrepare && awaited_prepare_hop_ == url.href()) {
    awaited_prepare_hop_.reset();
    return true;
  }
  return false;
}

NavigationDecision WindowGuard::note_once(NavigationDecision decision, const url::Url& url) {
  if (decision.effect != NavigationEffect::NoteUnlistedOrigin) return decision;
  std::string origin = url.origin();
  // An opaque origin (a data: document) is named by its scheme.
  if (origin == "null") origin = std::string(url.scheme()) + ":";
  if (!noted_origins_.insert(std::move(origin)).second) decision.effect = NavigationEffect::None;
  return decision;
}

// The engine names the load's first URL when the rules stopped a redirect it had not reported as
// the top-level load's (it does so for redirects within the service host). The rules never stop
// that first URL when it is a plain service page, so the stopped URL is then the redirect a
// navigation reported last. The engine does not say which frame a redirect belongs to: only a
// frame's own redirect landing between the two could take its place, and it is decided as a
// top-level navigation, which never shows a foreign page.
std::string WindowGuard::stopped_url(std::string_view failing_url) const {
  const auto failing = url::Url::parse(failing_url);
  if (failing && passes_top_level_rules(*failing) && !last_redirect_.empty()) return last_redirect_;
  return std::string(failing_url);
}

NavigationDecision WindowGuard::decide(std::string_view url_text, NavigationStage stage) {
  std::string reported(url_text);
  switch (stage) {
    case NavigationStage::TopLevelStarted:
      last_redirect_.clear();
      refused_redirect_.clear();
      return {true, NavigationEffect::None, {}, {}, {}};
    case NavigationStage::TopLevelBlocked:
    case NavigationStage::TopLevelStopped:
      if (stage == NavigationStage::TopLevelBlocked) reported = stopped_url(url_text);
      // Already refused when the engine reported the redirect (a redirect to a mail link is then
      // reported stopped as well): its effect is not carried out twice.
      if (reported == refused_redirect_) return {};
      break;
    case NavigationStage::RedirectRequested: last_redirect_ = reported; break;
    default: break;
  }
  auto parsed = url::Url::parse(reported);
  if (!parsed) return {false, NavigationEffect::LogBlocked, {}, {}, {}};
  const url::Url& url = *parsed;
  const bool shell_load = is_shell_load_stage(stage) && admit_shell_load(url);
  NavigationDecision decision = decide_navigation_at(stage, url, shell_load, listed_);
  if (stage == NavigationStage::TopLevelRedirect && !decision.allow) refused_redirect_ = url.href();
  if (stage == NavigationStage::TopLevelResponse && decision.allow) {
    // A new top-level page: its frames are noted afresh, and a claim is no longer awaited once the
    // page is another (where the claim redirects when it signed in, or wherever the user went).
    noted_origins_.clear();
    if (!is_sign_in_claim(url)) awaited_claims_.clear();
  }
  if (decision.effect == NavigationEffect::StartPrepareHop) awaited_prepare_hop_ = decision.prepare_hop_url->href();
  decision.subject = url;
  return note_once(std::move(decision), url);
}

void WindowGuard::user_input(Clock::time_point now) {
  opens_.user_input(now);
  prints_.user_input(now);
  last_input_ = now;
}

bool WindowGuard::user_acted(Clock::time_point now) const {
  return last_input_ && now >= *last_input_ && now - *last_input_ < kInputLifetime;
}

std::optional<std::string> WindowGuard::refused_drop(const std::vector<std::string>& links) {
  return refused_drop_link(links);
}

bool WindowGuard::admits_request(std::string_view url_text) {
  const auto parsed = url::Url::parse(url_text);
  return !parsed || !is_sign_in_claim(*parsed);
}

}  // namespace tidewell::navigation
