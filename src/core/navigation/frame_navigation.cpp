#include "navigation/frame_navigation.h"

#include "navigation/navigation_guard.h"
#include "navigation/navigation_policy.h"

namespace tidewell::navigation {

bool frame_may_navigate_to(const url::Url& url) {
  if (is_sign_in_claim(url)) return false;
  // A service page the policy does not load in the window is the sign-in's start: the prepare
  // hop's prefix or the desktop start path.
  return !is_service_url(url) || decide_navigation(url).allow;
}

bool may_redirect_to(const url::Url& url) { return url.scheme() == "https" || url.scheme() == "http"; }

}  // namespace tidewell::navigation
