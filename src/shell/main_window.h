#pragma once
#include <memory>

#include "navigation/window_guard.h"
#include "platform/application.h"
#include "platform/window_settings.h"
#include "util/result.h"

namespace tidewell::shell {

// The settings of the shell's only window, `main`; `ready` runs once its view exists. `guard`: the
// window's guard, which the deep-link handler tells of the sign-in claim it loads.
platform::WindowSettings main_window_settings(const platform::AppHandle& app, std::function<void()> ready,
                                              std::shared_ptr<navigation::WindowGuard> guard);

// Builds the window `main` on the start page. Called once, from the setup hook, on the UI thread.
// `ready` runs on the UI thread once the window's view exists and its first load has started;
// never when the view cannot be made, which ends the process.
Status create_main_window(const platform::AppHandle& app, std::function<void()> ready,
                          std::shared_ptr<navigation::WindowGuard> guard);

}  // namespace tidewell::shell
