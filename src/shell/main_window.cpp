#include "main_window.h"

#include <memory>
#include <utility>

#include "config/identity.h"
#include "downloads/download_handler.h"
#include "navigation/window_handlers.h"
#include "page_commands/page_commands.h"
#include "recovery/page_recovery_handler.h"
#include "window_state/saved_window_state.h"

namespace tidewell::shell {

platform::WindowSettings main_window_settings(const platform::AppHandle& app, std::function<void()> ready,
                                              std::shared_ptr<navigation::WindowGuard> guard) {
  // The first start opens at 1200 x 820; later ones as the user left the window.
  const std::string state_path = window_state_path(config::kIdentifier);
  const window_state::WindowState state = load_window_state(state_path, {.size = {1200, 820}});
  return platform::WindowSettings{
      .label = std::string(config::kMainWindowLabel),
      .start_url = std::string(config::kStartUrl),
      .title = app->context().config.product_name,
      .width = state.size.width,
      .height = state.size.height,
      .min_width = 880,
      .min_height = 600,
      .maximized = state.maximized,
      .zoom = state.zoom,
      .full_screen = state.full_screen,
      .caret_browsing = state.caret_browsing,
      // Tells the hosted application that this shell shows its notifications natively.
      .init_script = "window.__TIDEWELL_NATIVE_NOTIFY__=true;",
      .navigation = [app, guard = std::move(guard)](
                        std::string_view url,
                        navigation::NavigationStage stage) { return handle_navigation(app, *guard, url, stage); },
      .new_window = [](std::string_view url, bool user_gesture) { handle_new_window(url, user_gesture); },
      .subresource = [](std::string_view url) { return handle_subresource(url); },
      .top_level_host = std::string(config::kServiceHost),
      // The reservations live as long as the handler, which the window's web view owns.
      .download = [downloads = std::make_shared<Downloads>(app)](
                      platform::DownloadEvent& event) { return handle_download(*downloads, event); },
      .page_command =
          [app](std::string_view command, std::string_view args, const platform::PageCommandSender& sender,
                platform::WindowSettings::PageReply reply) {
            handle_page_command(app, config::kMainWindowLabel, command, args, sender, std::move(reply));
          },
      .page_recovery = make_page_recovery_handler(),
      .ready = std::move(ready),
      .closing = [state_path](const window_state::WindowState& left) { save_window_state(state_path, left); },
  };
}

Status create_main_window(const platform::AppHandle& app, std::function<void()> ready,
                          std::shared_ptr<navigation::WindowGuard> guard) {
  return app->build_window(main_window_settings(app, std::move(ready), std::move(guard)));
}

}  // namespace tidewell::shell
