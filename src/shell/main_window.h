#pragma once
#include "platform/application.h"
#include "platform/window_settings.h"
#include "util/result.h"

namespace tidewell {

// The settings of the shell's only window, `main`.
platform::WindowSettings main_window_settings(const platform::AppHandle& app);

// Builds the window `main` on the start page. Called once, from the setup hook, on the UI thread.
Status create_main_window(const platform::AppHandle& app);

}  // namespace tidewell
