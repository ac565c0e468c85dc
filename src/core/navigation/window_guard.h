#pragma once
// The window's guard: one state machine, without I/O, that every navigation of the window and
// every stage of its top-level load passes. It decides with the navigation rules (navigation_guard.h)
// and keeps what those rules need between the engine's reports: the shell's own sign-in loads it
// awaits, the origins already noted for the current page, and the current top-level load's
// redirects.
//
// The engine does not say which frame asks, and a page's scripts can race any signal that would
// tell, so nothing here depends on who asked. Used on the UI thread only, like the window.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.h"
#include "navigation/navigation_guard.h"
#include "url/url.h"

namespace tidewell::navigation {

class WindowGuard {
 public:
  explicit WindowGuard(FrameOrigins listed = config::kFrameOrigins) : listed_(listed) {}

  // The shell is about to load `claim`, the claim a sign-in link gave. It stays awaited while its
  // load is retried (the service may be down when the link arrives) and until the window's page
  // is answered as another page. Several links in one announcement are each awaited.
  void expect_claim(const url::Url& claim);

  // The engine reports `url_text` at `stage`. The decision's effect is the shell's to carry out;
  // NoteUnlistedOrigin comes once per origin per top-level page.
  NavigationDecision decide(std::string_view url_text, NavigationStage stage);

 private:
  bool admit_shell_load(const url::Url& url);
  std::string stopped_url(std::string_view failing_url) const;
  NavigationDecision note_once(NavigationDecision decision, const url::Url& url);

  FrameOrigins listed_;
  // The claims the shell is loading, oldest first; a few at most.
  std::vector<std::string> awaited_claims_;
  // The prepare page the guard itself asked the shell to load, until its navigation comes.
  std::optional<std::string> awaited_prepare_hop_;
  // Origins noted as kept out of the window since the current top-level page was answered.
  std::set<std::string> noted_origins_;
  // The last server redirect a navigation reported since the top-level load started.
  std::string last_redirect_;
  // The top-level redirect target already refused in the current load.
  std::string refused_redirect_;
};

}  // namespace tidewell::navigation
