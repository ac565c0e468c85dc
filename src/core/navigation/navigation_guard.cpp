#include "navigation/navigation_guard.h"

#include <algorithm>
#include <string>

#include "config/identity.h"
#include "navigation/sign_in_paths.h"

namespace tidewell::navigation {
namespace {

bool is_web(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// The service's documents and those of a listed frame origin: all the window ever holds.
bool is_trusted_web_url(const url::Url& url, FrameOrigins listed) {
  if (is_service_url(url)) return true;
  return url.scheme() == "https" && std::find(listed.begin(), listed.end(), url.origin()) != listed.end();
}

// The URL of the document that made a blob: URL, which names it inside.
url::ParseResult blob_maker(const url::Url& blob) { return url::Url::parse(blob.path()); }

NavigationDecision go_on(NavigationEffect effect = NavigationEffect::None) { return {true, effect, {}, {}, {}}; }
NavigationDecision stopped(NavigationEffect effect) { return {false, effect, {}, {}, {}}; }

}  // namespace

bool is_service_url(const url::Url& url) {
  const auto host = url.host();
  return url.scheme() == "https" && host.has_value() && *host == config::kServiceHost;
}

bool may_load_in_frame(const url::Url& url, FrameOrigins listed) {
  const std::string_view scheme = url.scheme();
  if (scheme == "about") return true;
  if (scheme == "blob") {
    const auto maker = blob_maker(url);
    return maker.has_value() && is_trusted_web_url(*maker, listed);
  }
  return is_trusted_web_url(url, listed) && !url.has_credentials();
}

bool is_sign_in_claim(const url::Url& url) { return read_sign_in_path(url).path == SignInPath::Claim; }

url::Url without_credentials(const url::Url& url) {
  if (!url.has_credentials()) return url;
  std::string text(url.scheme());
  text += "://";
  text += url.host().value_or("");
  if (const auto port = url.port()) text += ":" + std::to_string(*port);
  text += url.path();
  if (const auto query = url.query()) text.append("?").append(*query);
  if (const auto fragment = url.fragment()) text.append("#").append(*fragment);
  auto parsed = url::Url::parse(text);
  // Every part came from a parsed URL that had a host; the text parses back to the same URL.
  return parsed ? *std::move(parsed) : url;
}

NavigationDecision decide_navigation_at(NavigationStage stage, const url::Url& url, bool shell_load,
                                        FrameOrigins listed) {
  const std::string_view scheme = url.scheme();
  switch (stage) {
    case NavigationStage::Requested:
    case NavigationStage::RedirectRequested: {
      // Every load of the window, in any frame, passes here first (a redirect too), so the
      // shell's own sign-in loads are told apart here from everyone else's.
      const SignInPathReading reading = read_sign_in_path(url);
      // Any spelling of the claim is logged as the claim: without its query, which holds the code.
      if (reading.path == SignInPath::Claim && (!shell_load || !reading.as_sent)) {
        return stopped(NavigationEffect::LogBlockedClaim);
      }
      if (reading.path != SignInPath::None && !reading.as_sent) return stopped(NavigationEffect::LogBlocked);
      if (reading.path == SignInPath::DesktopPrepare && !shell_load) {
        return stopped(NavigationEffect::LogBlockedPrepareHop);
      }
      if (is_web(url)) {
        return go_on(is_trusted_web_url(url, listed) ? NavigationEffect::None : NavigationEffect::NoteUnlistedOrigin);
      }
      // A mail URL cannot load in any frame: the engine reports it at the top level. A data: URL
      // goes ahead as a link with a download attribute asks the engine to save it; a data: document
      // is stopped by the content rules in a frame and at its response at the top level.
      if (scheme == "mailto" || scheme == "data") return go_on();
      NavigationDecision decision = decide_navigation(url);
      // Nothing else the table could answer opens or hops; keep it that way if the table grows.
      if (decision.effect == NavigationEffect::OpenExternally || decision.effect == NavigationEffect::StartPrepareHop) {
        return stopped(NavigationEffect::None);
      }
      return decision;
    }
    case NavigationStage::FrameResponse:
      if (may_load_in_frame(url, listed)) return go_on();
      return stopped(NavigationEffect::NoteUnlistedOrigin);
    case NavigationStage::TopLevelStarted: return go_on();
    case NavigationStage::TopLevelStopped:
    case NavigationStage::TopLevelBlocked:
    case NavigationStage::TopLevelRedirect:
    case NavigationStage::TopLevelRequested:
    case NavigationStage::TopLevelResponse: break;
  }

  NavigationDecision decision = decide_navigation(url);
  // A blob: document names its maker's origin inside it: the top level shows only the service's.
  if (scheme == "blob") {
    const auto maker = blob_maker(url);
    if (!maker || !is_service_url(*maker)) return stopped(NavigationEffect::LogBlocked);
  }
  if (!decision.allow) return decision;
  // A service page with credentials in its URL: the content rules never let one load, so it loads
  // without them (the service does not use them; a browser would not send them either without a
  // challenge).
  if (url.has_credentials()) return {false, NavigationEffect::LoadInstead, {}, without_credentials(url), {}};
  // Stopped although the policy allows it and nothing can be changed: loading it again would be
  // stopped again. Never expected with the rules the window uses.
  if (stage == NavigationStage::TopLevelStopped || stage == NavigationStage::TopLevelBlocked) {
    return stopped(NavigationEffect::LogBlocked);
  }
  return decision;
}

}  // namespace tidewell::navigation
