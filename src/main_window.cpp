#include "main_window.h"

#include "config/identity.h"

namespace tidewell {

platform::WindowSettings main_window_settings() {
  return platform::WindowSettings{
      .label = std::string(config::kMainWindowLabel),
      .start_url = std::string(config::kStartUrl),
      .title = std::string(config::kProductName),
      .width = 1200,
      .height = 820,
      .min_width = 880,
      .min_height = 600,
      // Tells the hosted application that this shell shows its notifications natively.
      .init_script = "window.__TIDEWELL_NATIVE_NOTIFY__=true;",
  };
}

Status create_main_window(const platform::AppHandle& app) { return app->build_window(main_window_settings()); }

}  // namespace tidewell
