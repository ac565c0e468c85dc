#pragma once
// The deep-link service on Linux: registers the URL schemes with the desktop (a desktop entry made
// the default x-scheme-handler), takes the link a launch carries, and lets later launches hand
// their link to the running shell over the session bus.
//
// The running shell owns the bus name <identifier>.DeepLinks and serves, at
// /app/tidewell/desktop/DeepLinks, app.tidewell.desktop.DeepLinks.Open(s payload) -> (b accepted):
// `payload` is an announcement, a JSON array of link strings (at most 8 KiB). The call is refused
// (an error) when the caller is not this user or the payload is not such an array; otherwise it
// answers true and the payload reaches the subscribed handler on the UI thread, which handles
// every link in it and brings the window to the front.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  // Offers the launch link to a running shell of this user. True when one took it: this process
  // then has nothing more to do.
  bool hand_to_running_shell();

  // Makes this executable the desktop's handler of every scheme; stops at the first failure.
  Status register_schemes();

  // UI thread. From now on every announcement reaches `handler` on the UI thread: links that later
  // launches hand over, and this process's own launch link (delivered once, after this returns).
  void subscribe(Handler handler);

  struct Bus;  // defined by the implementation

 private:
  std::vector<std::string> schemes_;
  std::string identifier_;
  std::optional<std::string> launch_link_;
  std::unique_ptr<Bus> bus_;
};

}  // namespace tidewell::platform
