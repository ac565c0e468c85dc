#pragma once
// What the shell asks of a window: everything it ever sets on one, fixed when the window is built.

#include <string>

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
  // The navigation, new-window and download handlers attach here as WindowSettings members when
  // the policies that answer them are built; until then the web view's defaults apply.
};

}  // namespace tidewell::platform
