#pragma once
#include <functional>

#include "platform/window_settings.h"

namespace tidewell::shell {

// The main window's recovery handler: a failed load of a service page shows our error page and is
// retried, an ended web process is brought back (see recovery/page_recovery.h). Each call makes a
// handler with its own state. `page_back` runs (on the UI thread) each time the page is back from
// the service after a failure.
decltype(platform::WindowSettings::page_recovery) make_page_recovery_handler(std::function<void()> page_back);

}  // namespace tidewell::shell
