#include "navigation/navigation_guard.h"

#include <string>

namespace tidewell {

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

NavigationDecision decide_navigation_at(NavigationStage stage, const url::Url& url) {
  const std::string_view scheme = url.scheme();
  if (stage == NavigationStage::Requested) {
    if (scheme == "http" || scheme == "https" || scheme == "mailto") return {true, NavigationEffect::None, {}, {}};
    // A data: URL also goes ahead here, as a link with a download attribute asks the engine to
    // save it (the download handler then decides whether the download is the service's). A data:
    // document the engine would show at the top level is stopped at its response.
    if (scheme == "data") return {true, NavigationEffect::None, {}, {}};
    NavigationDecision decision = decide_navigation(url);
    // Nothing else the table could answer opens or hops; keep it that way if the table grows.
    if (decision.effect == NavigationEffect::OpenExternally || decision.effect == NavigationEffect::StartPrepareHop) {
      return {false, NavigationEffect::None, {}, {}};
    }
    return decision;
  }

  NavigationDecision decision = decide_navigation(url);
  if (!decision.allow) return decision;
  // A service page with credentials in its URL: the content rules never let one load, so it loads
  // without them (the service does not use them; a browser would not send them either without a
  // challenge).
  if (url.has_credentials()) {
    return {false, NavigationEffect::LoadInstead, {}, without_credentials(url)};
  }
  // Stopped although the policy allows it and nothing can be changed: loading it again would be
  // stopped again. Never expected with the rules the window uses.
  if (stage == NavigationStage::TopLevelStopped) return {false, NavigationEffect::LogBlocked, {}, {}};
  return decision;
}

}  // namespace tidewell
