#include "navigation/frame_navigation.h"

#include "navigation/sign_in_paths.h"

namespace tidewell::navigation {

bool frame_may_navigate_to(const url::Url& url) {
  // Every sign-in path in every spelling a router takes for it: the claim, the sign-in's start and
  // the prepare page, whose script starts the browser's sign-in.
  return read_sign_in_path(url).path == SignInPath::None;
}

bool may_redirect_to(const url::Url& url) { return url.scheme() == "https" || url.scheme() == "http"; }

}  // namespace tidewell::navigation
