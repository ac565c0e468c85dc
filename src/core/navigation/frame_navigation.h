#pragma once
// The rules a backend applies itself where its engine has no content rules to apply them first:
// what an embedded frame may never navigate to, and where a redirect may never lead. WebKit's
// content rules stop both before the request; WebView2 asks these at its navigation starts.

#include "url/url.h"

namespace tidewell::navigation {

// Whether an embedded frame may start a navigation to `url` at all, before its origin is checked
// against the frame origins: never to a sign-in path of the service's, in any spelling the service
// may read as one (sign_in_paths.h). Not to the claim, not even the shell's own (that is a
// top-level load, and a frame that races it must not sign the window in); not to the start of the
// sign-in or the prepare page, whose script starts it: the window carries the sign-in out at the
// top level only, and a frame that could start it could start it without the user.
bool frame_may_navigate_to(const url::Url& url);

// Whether a redirect may lead to `url`: only to a network address (http or https). A server's
// redirect to file:, data:, about:, blob: or another program's scheme is refused before the engine
// follows it, whatever the policy would say of the same address asked for by a page.
bool may_redirect_to(const url::Url& url);

}  // namespace tidewell::navigation
