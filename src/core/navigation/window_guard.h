#pragma once
// The window's guard: one state machine, without I/O, that every navigation of the window, every
// stage of its top-level load and everything else a page or another program can make the window do
// passes (opening outside programs, printing, drops, requests that are no navigation). It decides
// with the navigation rules (navigation_guard.h) and keeps what those rules need between the
// engine's reports: the shell's own sign-in loads it awaits, the origins already noted for the
// current page, the current top-level load's redirects, and the user's last actions, which alone
// let a page open outside programs or the print dialog.
//
// The engine does not say which frame asks, and a page's scripts can race any signal that would
// tell, so nothing here depends on who asked. Used on the UI thread only, like the window.

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/identity.h"
#include "navigation/navigation_guard.h"
#include "navigation/open_pace.h"
#include "navigation/print_gate.h"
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

  using Clock = std::chrono::steady_clock;
  // The window received a click or a key press of the user's at `now` (never one a page made).
  void user_input(Clock::time_point now);
  // Whether the user's click or key press came within kInputLifetime before `now`, so that what
  // starts at `now` may be the user's doing. Unlike an open or a print it spends nothing: the
  // window's downloads ask it when each starts, whatever else the same click let through.
  bool user_acted(Clock::time_point now) const;
  // A page asks at `now` to open an address outside: a new window, or a navigation the table hands
  // to the system. `gesture`: the engine's word that a user's gesture started it.
  OpenVerdict open_outside(Clock::time_point now, bool gesture) { return opens_.open(now, gesture); }
  // A page calls window.print() at `now`.
  PrintVerdict print(Clock::time_point now) { return prints_.print(now); }
  // The link of `links`, dropped onto the window, for which the window refuses the drop, if any.
  static std::optional<std::string> refused_drop(const std::vector<std::string>& links);
  // Whether a request that is no navigation (a subresource of any kind, from any frame) may leave:
  // never to the sign-in claim, however it is spelled.
  static bool admits_request(std::string_view url_text);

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
  // How often the window's pages may open outside programs, and when they may print, after the
  // user's clicks and keys.
  OpenPace opens_;
  PrintGate prints_;
  // The user's last click or key press, spent or not.
  std::optional<Clock::time_point> last_input_;
};

}  // namespace tidewell::navigation
