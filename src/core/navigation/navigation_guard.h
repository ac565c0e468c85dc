#pragma once
// The navigation policy applied at each point of a load where the web engine asks, with what the
// engine can tell there about the frame that navigates and the document that started it.

#include <optional>
#include <string_view>

#include "navigation/navigation_policy.h"
#include "url/url.h"

namespace tidewell::navigation {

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

// The document that started a navigation or asked for a new window, as far as the engine lets us
// tell. WebKit names neither the frame nor the document behind a navigation action; what it does
// tell is whether the action came with the user's click or key, and the window learns from a
// script of its own in every frame where the user's last click or key went (see starter_of).
enum class Starter {
  // A document of the service's own origin.
  ServiceDocument,
  // A document of another origin (an embedded frame), right after the user's own click or key in
  // it: it may do what a browser lets a frame do on a click, open a web page in a new tab.
  OtherDocumentOnClick,
  // A document of another origin without the user's action, or a request that cannot be placed.
  Unknown,
};

// Who started an action. `user_gesture`: the engine says it came with the user's click or key.
// `last_activation_origin`: the origin of the document that last received the user's click or key
// in this view, if any did. `new_window`: the action asks for a window.
//
// Without a gesture only the top-level document (or a frame of its own origin) can move the window:
// the engine stops a cross-origin frame's navigation of the top without one, and its popup blocker
// stops every window.open without one, so a new-window request without a gesture cannot be placed.
// With a gesture the action belongs to the document the user last clicked or typed in: the user's
// activation is passed to a frame's ancestors, never down to a cross-origin frame, so a frame that
// acts on a click was the one clicked. A click the window did not see cannot be placed.
Starter starter_of(bool user_gesture, std::optional<std::string_view> last_activation_origin, bool new_window);

// The decision at `stage` for a navigation started by `starter`. `allow` lets the engine go on;
// false stops the load there (at TopLevelStopped the engine has already stopped it). The effect is
// to be carried out as decide_navigation's, plus LoadInstead: load `load_instead` in the window,
// after the callback.
//
// Only the top-level stages may open anything or start the sign-in hop, and only for the service's
// documents: another document may, on the user's click, open a web page in the browser, never a
// mail link nor the service's sign-in. A top-level document that takes its origin from the
// document that made it (blob:, about:) is shown only when that origin is the service's.
//
// Where the frame is unknown, web and mail URLs go ahead untouched: the engine's content rules stop
// every top-level web load the policy would not allow, a mail URL cannot load in any frame, and the
// engine reports both for the top-level document alone, which is then decided here again with its
// stage. An embedded frame's load of another site so stays what it is in any browser.
NavigationDecision decide_navigation_at(NavigationStage stage, const url::Url& url, Starter starter);

// Whether a new-window request for `url` started by `starter` goes to the system's handler. No
// window is ever opened.
bool opens_externally_from_new_window(const url::Url& url, Starter starter);

// The URL without its user name and password.
url::Url without_credentials(const url::Url& url);

}  // namespace tidewell::navigation
