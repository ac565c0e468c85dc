#pragma once
// The navigation policy applied at each point of a load where the web engine asks.
//
// The engine does not say which frame or document starts a navigation or asks for a window, and a
// page's scripts can race any signal that would tell. So nothing here depends on who asked: every
// document the window can hold is the service's or one of a configured list of frame origins
// (config::kFrameOrigins), trusted like the service, and the rules below hold whoever asks.

#include <span>
#include <string_view>

#include "config/identity.h"
#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace tidewell::navigation {

enum class NavigationStage {
  // A navigation about to start, in a frame the engine does not name: the top-level document or
  // any embedded frame.
  Requested,
  // The same for a server redirect the engine is about to follow, in a frame it does not name.
  RedirectRequested,
  // A response about to be shown as an embedded frame's document.
  FrameResponse,
  // A new top-level load started; the redirects reported before it were another load's.
  TopLevelStarted,
  // A top-level load the engine stopped before its request went out because it has no way to show
  // its scheme (a mail link).
  TopLevelStopped,
  // A top-level load the content rules stopped before its request went out. The engine may report
  // the load's first URL when the rules stopped one of its redirects.
  TopLevelBlocked,
  // The top-level load was redirected to this URL.
  TopLevelRedirect,
  // A top-level navigation about to start, where the engine says it is the top level's before its
  // request (WebView2, which has no content rules to stop it earlier): decided with the whole table.
  TopLevelRequested,
  // A response about to be shown as the top-level document.
  TopLevelResponse,
};

// The https origins besides the service's whose documents may load in embedded frames.
using FrameOrigins = std::span<const std::string_view>;

// Whether `url` is on the service: https on exactly the service host, at any port.
bool is_service_url(const url::Url& url);

// Whether a document at `url` may be an embedded frame's: the service's, one of a listed frame
// origin, or about: and blob: documents that take their origin from the service's or a listed
// origin's documents (the only documents that can make them). Every other frame stays empty.
bool may_load_in_frame(const url::Url& url, FrameOrigins listed = config::kFrameOrigins);

// The desktop sign-in claim: https on the service host, with a path the service reads as the claim
// path, however it is spelled (see sign_in_paths.h). It signs the window in with the code in its
// query, so it loads only as the shell's own load made from a sign-in link.
bool is_sign_in_claim(const url::Url& url);

// The decision at `stage`. `allow` lets the engine go on; false stops the load there (at
// TopLevelStopped and TopLevelBlocked the engine has already stopped it). The effect is to be
// carried out as decide_navigation's.
//
// `shell_load`: this requested navigation is one the shell itself started and awaits (the claim a
// sign-in link gave, the prepare page of a sign-in the user started; see WindowGuard). Any other
// navigation to the claim or the prepare page is stopped, whoever started it: a page, a redirect,
// a step back through history, a retry.
//
// Requested: web and mail URLs go ahead untouched, because the engine's content rules stop every
// top-level web load the policy would not allow and every frame document of an unlisted origin
// before its request, and the engine reports the top-level ones (and mail URLs, which no frame can
// show) again with a top-level stage, where the table of decide_navigation applies. A web URL of
// an origin outside the window's list is noted (NoteUnlistedOrigin) on its way. A spelling of a
// sign-in path that only a lenient router reads as one is stopped in every frame.
// FrameResponse: only what may_load_in_frame admits; the rest is stopped and noted.
// Top-level stages: the table of decide_navigation, a blob: only of the service's own origin, and a
// service page with credentials loaded without them instead.
NavigationDecision decide_navigation_at(NavigationStage stage, const url::Url& url, bool shell_load = false,
                                        FrameOrigins listed = config::kFrameOrigins);

// The URL without its user name and password.
url::Url without_credentials(const url::Url& url);

}  // namespace tidewell::navigation
