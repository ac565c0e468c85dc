#pragma once
// Follows the desktop's colour scheme from the settings portal, live: the toolkit's dark-style
// setting is set from it, which the web view turns into the page's prefers-color-scheme.

#include <memory>

namespace tidewell::platform {

class PortalColorScheme {
 public:
  // Reads the portal's colour scheme and follows its changes from now until this object goes. UI
  // thread only; nothing waits for the portal, and without one nothing changes.
  PortalColorScheme();
  ~PortalColorScheme();
  PortalColorScheme(const PortalColorScheme&) = delete;
  PortalColorScheme& operator=(const PortalColorScheme&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tidewell::platform
