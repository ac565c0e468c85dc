#pragma once
// What the shell asks of a window: everything it ever sets on one, fixed when the window is built.

#include <functional>
#include <string>
#include <string_view>

namespace tidewell::platform {

struct WindowSettings {
  std::string label;
  std::string start_url;  // loaded from the network, never from embedded assets
  std::string title;
  int width = 0;          // initial inner size, logical pixels
  int height = 0;
  int min_width = 0;      // minimum inner size, logical pixels
  int min_height = 0;
  std::string init_script;  // runs in the main frame of every document before the page's scripts

  // Asked before the web view navigates, on the UI thread; true lets the navigation go ahead.
  // `known_top_level` is false when the platform cannot tell whether the top-level document or an
  // embedded frame navigates (WebKitGTK does not say at that stage).
  std::function<bool(std::string_view url, bool known_top_level)> navigation;
  // Asked when a page requests a new window; no window is ever created.
  std::function<void(std::string_view url)> new_window;
  // Top-level http(s) documents load only for https URLs on this host. Every other top-level http(s)
  // navigation is stopped before its request is sent and handed to `navigation` as top-level.
  std::string top_level_host;
  // The download handler attaches here when downloads are built.
};

}  // namespace tidewell::platform
