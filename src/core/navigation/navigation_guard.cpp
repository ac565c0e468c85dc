#include "navigation/navigation_guard.h"

#include <string>

#include "config/identity.h"

namespace tidewell::navigation {
namespace {

bool is_sign_in_path(const url::Url& url) {
  if (url.host() != config::kServiceHost) return false;
  const std::string_view path = url.path();
  return path.starts_with(config::kGoogleSignInPrefix) || path == config::kDesktopStartPath ||
         path == config::kDesktopPreparePath;
}

bool is_web(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

// What another document may have opened for it: a web page in the browser, on the user's click,
// as a browser opens a tab for a frame's link. Never the mail client, and never the service's own
// sign-in, which would run with the service's session for a page that is not the service.
bool other_document_may_open(const url::Url& url, Starter starter) {
  return starter == Starter::OtherDocumentOnClick && is_web(url) && !is_sign_in_path(url);
}

// A top-level document whose origin is that of the document that made it, rather than of its URL.
bool takes_origin_from_maker(const url::Url& url) {
  const std::string_view scheme = url.scheme();
  return scheme == "blob" || scheme == "about";
}

NavigationDecision blocked() { return {false, NavigationEffect::LogBlocked, {}, {}}; }

}  // namespace

Starter starter_of(bool user_gesture, std::optional<std::string_view> last_activation_origin, bool new_window) {
  if (!user_gesture) return new_window ? Starter::Unknown : Starter::ServiceDocument;
  if (!last_activation_origin) return Starter::Unknown;
  return *last_activation_origin == config::kServiceOrigin ? Starter::ServiceDocument : Starter::OtherDocumentOnClick;
}

bool opens_externally_from_new_window(const url::Url& url, Starter starter) {
  if (starter == Starter::ServiceDocument) return opens_externally_from_new_window(url);
  return other_document_may_open(url, starter);
}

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

NavigationDecision decide_navigation_at(NavigationStage stage, const url::Url& url, Starter starter) {
  const std::string_view scheme = url.scheme();
  if (stage == NavigationStage::Requested) {
    // Where the frame is unknown, an about: document that another document starts on a click could
    // be the window's next page, with that document's origin and whatever it writes into it. A
    // frame's own about:blank made on a click is lost with it; one made without a click loads.
    if (scheme == "about" && starter != Starter::ServiceDocument) return blocked();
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
  if (takes_origin_from_maker(url)) {
    // blob: names its maker's origin inside it; about: does not, so only the starter tells.
    const bool services =
        scheme == "blob" ? url.origin() == config::kServiceOrigin : starter == Starter::ServiceDocument;
    if (!services) return blocked();
  }
  if (starter != Starter::ServiceDocument) {
    if (decision.effect == NavigationEffect::StartPrepareHop) return blocked();
    if (decision.effect == NavigationEffect::OpenExternally && !other_document_may_open(url, starter)) {
      return blocked();
    }
  }
  if (!decision.allow) return decision;
  // A service page with credentials in its URL: the content rules never let one load, so it loads
  // without them (the service does not use them; a browser would not send them either without a
  // challenge).
  if (url.has_credentials()) {
    return {false, NavigationEffect::LoadInstead, {}, without_credentials(url)};
  }
  // Stopped although the policy allows it and nothing can be changed: loading it again would be
  // stopped again. Never expected with the rules the window uses.
  if (stage == NavigationStage::TopLevelStopped) return blocked();
  return decision;
}

}  // namespace tidewell::navigation
