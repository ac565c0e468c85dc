#pragma once
// The deep-link service on Linux: registers the URL schemes with the desktop (a desktop entry made
// the default x-scheme-handler), takes the link a launch carries, and keeps one shell per user: the
// first shell holds the service's name on the session bus, and every later launch hands its link,
// or for a plain launch the request to show the window, to that shell and ends.
//
// The running shell owns the bus name <identifier>.DeepLinks and serves, at
// /app/tidewell/desktop/DeepLinks, the interface app.tidewell.desktop.DeepLinks:
// - Open(s payload) -> (b accepted): `payload` is an announcement, a JSON array of link strings
//   (at most kMaxAnnouncementBytes). The call is refused (an error) when the caller is not this user or the
//   payload is not such an array; otherwise it answers true and the payload reaches the subscribed
//   handler on the UI thread, which handles every link in it and brings the window to the front.
// - Present(s activation_token): a plain launch; refused when the caller is not this user,
//   otherwise the window is brought to the front with the token the desktop gave that launch.
//
// On Windows the scheme is registered under HKEY_CURRENT_USER\Software\Classes, and the running
// shell serves the named pipe \\.\pipe\<identifier>.DeepLinks.<user SID>, open to that user alone
// and to local clients only: a later launch writes an announcement (nothing for a plain launch) and
// reads one byte back, 1 when the shell took it. A launch there carries no activation token; it
// lets the running shell take the foreground instead. A pipe of that name that another user owns
// is never handed a link: the launch then runs alone.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "deep_links/hand_over.h"
#include "util/result.h"

namespace tidewell::platform {

class DeepLinkService {
 public:
  using Handler = std::function<void(std::string_view payload)>;

  // Reads the process's command line: a single argument that is a link of one of `schemes` is the
  // launch link.
  DeepLinkService(std::vector<std::string> schemes, std::string identifier);
  ~DeepLinkService();
  DeepLinkService(const DeepLinkService&) = delete;
  DeepLinkService& operator=(const DeepLinkService&) = delete;

  const std::optional<std::string>& launch_link() const noexcept { return launch_link_; }
  // Why the link on the command line was not taken (too long to hand over, or not a URL); the
  // launch then counts as a plain one.
  const std::optional<std::string>& refused_link() const noexcept { return refused_link_; }

  // First, HandedOver, Refused or Alone: see deep_links/hand_over.h, which decides it.
  using Launch = deep_links::Launch;
  // Before the event loop runs. Takes the service's name on the session bus; when another shell of
  // this user holds it, hands that shell this launch's link, or for a plain launch asks it to
  // show its window. Announcements that arrive before subscribe() wait for it.
  Launch claim_or_hand_over();
  // Why the last claim ended Refused or Alone.
  const std::string& claim_error() const noexcept { return claim_error_; }

  // Makes this executable the desktop's handler of every scheme; stops at the first failure.
  Status register_schemes();

  // UI thread. From now on every announcement reaches `handler` on the UI thread, after this
  // returns: this process's own launch link first (once), then the links later launches hand over,
  // in the order they arrived.
  // A plain later launch reaches `present` with the desktop's activation token for it (empty when
  // it had none).
  using PresentHandler = std::function<void(std::string_view activation_token)>;
  void subscribe(const Handler& handler, PresentHandler present);

  struct Bus;  // defined by the implementation

 private:
  std::vector<std::string> schemes_;
  std::string identifier_;
  std::optional<std::string> launch_link_;
  std::optional<std::string> refused_link_;
  std::string claim_error_;
  std::unique_ptr<Bus> bus_;
};

}  // namespace tidewell::platform
