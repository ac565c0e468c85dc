#pragma once
// The navigation policy applied at each point of a load where the web engine asks, with what the
// engine can tell there about the frame that navigates.

#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace tidewell {

enum class NavigationStage {
  // A navigation about to start, in a frame the engine does not name: the top-level document or
  // any embedded frame, a cross-origin one included.
  Requested,
  // A top-level load the engine stopped before its request went out: the content rules blocked
  // it, or the engine has no way to show its scheme.
  TopLevelStopped,
  // The top-level load was redirected to this URL.
  TopLevelRedirect,
  // A response about to be shown as the top-level document.
  TopLevelResponse,
};

// The decision at `stage`. `allow` lets the engine go on; false stops the load there (at
// TopLevelStopped the engine has already stopped it). The effect is to be carried out as
// decide_navigation's, plus LoadInstead: load `load_instead` in the window, after the callback.
//
// Only the top-level stages may open anything or start the sign-in hop. Where the frame is unknown,
// web and mail URLs go ahead untouched: the engine's content rules stop every top-level web load
// the policy would not allow, a mail URL cannot load in any frame, and the engine reports both for
// the top-level document alone, which is then decided here again with its stage. An embedded
// frame's load of another site so stays what it is in any browser, and a frame never opens
// anything or moves the window.
NavigationDecision decide_navigation_at(NavigationStage stage, const url::Url& url);

// The URL without its user name and password.
url::Url without_credentials(const url::Url& url);

}  // namespace tidewell
