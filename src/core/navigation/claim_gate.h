#pragma once
// The sign-in claim the shell itself is loading. The claim signs the window in with the code in
// its URL, so the window loads it only as the shell's own load of a sign-in link's claim: a page
// (the service's or an embedded frame's) that navigates to the claim, with any code, is stopped.

#include <optional>
#include <string>

#include "url/url.h"

namespace tidewell::navigation {

// Used on the UI thread only, like the window it guards.
class ClaimGate {
 public:
  // The shell is about to load `claim` in the window; a later claim replaces an earlier one.
  void expect(const url::Url& claim);
  // Whether `url` is the awaited claim, exactly. It stays awaited while its load is retried (the
  // service may be down when the link arrives, and the error page's retries load it again).
  bool admit(const url::Url& url) const;
  // The window's page is now `url`, answered by the service: once that is another page than the
  // claim (where the claim redirects when it signed in, or wherever the user went instead), the
  // claim is no longer awaited.
  void page_answered(const url::Url& url);

 private:
  std::optional<std::string> awaited_;
};

}  // namespace tidewell::navigation
