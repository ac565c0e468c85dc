/*
 * Gathers what the main window needs into one settings value and has the application build the
 * window from it. Size, zoom and display modes come from the state on disk, and the closing
 * callback writes them back there. The remaining callbacks hand the web view's events to the
 * shell's handlers, which share one guard, so what a click or a navigation leaves in it is there
 * for the later decisions.
 */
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

// The order of the fields matters here. Designated initializers run from top to bottom: the
// navigation, new-window, input and print callbacks copy `guard` first, and the download handler
// then moves it away. A callback added below the download one that captured `guard` could get an
// empty pointer. Where the window reports no input, the download handler gets null instead.
platform::WindowSettings main_window_settings(const platform::AppHandle& app, std::function<void()> ready,
                                              std::shared_ptr<navigation::WindowGuard> guard,
                                              std::function<void()> page_back) {
  // The first start opens at 1200 x 820; later ones as the user left the window.
  const std::string state_path = window_state_path(config::kIdentifier);
  // Only the size is given as the fallback, so the other fields keep the defaults of their type.
  // The closing callback captures the same path, so the next start reads what this window saved.
  const window_state::WindowState state = load_window_state(state_path, {.size = {1200, 820}});
  // `guard` is shared by the window's handlers below; all calls come on the UI thread.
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
      .navigation = [app, guard](
                        std::string_view url,
                        navigation::NavigationStage stage) { return handle_navigation(app, *guard, url, stage); },
      .new_window = [guard](std::string_view url, bool user_gesture) { handle_new_window(*guard, url, user_gesture); },
      .subresource = [](std::string_view url) { return handle_subresource(url); },
      .user_input = [guard] { handle_user_input(*guard); },
      .print = [guard] { return handle_print(*guard); },
      .drop = [](const std::vector<std::string>& uris) { return handle_drop(uris); },
      .top_level_host = std::string(config::kServiceHost),
      // The reservations live as long as the handler, which the window's web view owns.
      .download = [downloads = std::make_shared<Downloads>(
                       app, platform::window_reports_user_input() ? std::move(guard) : nullptr)](
                      platform::DownloadEvent& event) { return handle_download(*downloads, event); },
      .page_command =
          [app](std::string_view command, std::string_view args, const platform::PageCommandSender& sender,
                platform::WindowSettings::PageReply reply) {
            // The reply is moved on, not called here: answering the page is left to the command
            // handler.
            handle_page_command(app, config::kMainWindowLabel, command, args, sender, std::move(reply));
          },
      .page_recovery = make_page_recovery_handler(std::move(page_back)),
      .ready = std::move(ready),
      .closing = [state_path](const window_state::WindowState& left) { save_window_state(state_path, left); },
  };
}

// Returns the result of the build unchanged, so the caller has to deal with a failure.
Status create_main_window(const platform::AppHandle& app, std::function<void()> ready,
                          std::shared_ptr<navigation::WindowGuard> guard, std::function<void()> page_back) {
  // The settings are complete, with the saved state read, before the build begins.
  return app->build_window(main_window_settings(app, std::move(ready), std::move(guard), std::move(page_back)));
}

}  // namespace tidewell::shell
