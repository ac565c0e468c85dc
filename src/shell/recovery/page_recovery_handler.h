#pragma once
#include "platform/window_settings.h"

namespace tidewell::shell {

// The main window's recovery handler: a failed load of a service page shows our error page and is
// retried, an ended web process is brought back (see recovery/page_recovery.h). Each call makes a
// handler with its own state.
decltype(platform::WindowSettings::page_recovery) make_page_recovery_handler();

}  // namespace tidewell::shell
