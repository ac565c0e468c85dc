#pragma once
// The running application: its event loop, its windows (found by label) and the way other threads
// hand work to the UI thread. Every handler and task holds its own AppHandle.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "notifications/session_cookie.h"
#include "platform/notifications/desktop_notifications.h"
#include "platform/window_settings.h"
#include "util/result.h"

namespace tidewell::platform {

// The exit status of every fatal start-up failure: the setup hook's, the context's, the display's.
inline constexpr int kFatalExitStatus = 101;

class Application;
using AppHandle = std::shared_ptr<Application>;

using CookiesCallback = std::function<void(Result<std::vector<notifications::Cookie>>)>;

class Application : public std::enable_shared_from_this<Application> {
 public:
  using SetupHook = std::function<Status(const AppHandle&)>;

  // Opens the display and prepares the application; an error when the platform cannot run.
  static Result<AppHandle> create(config::ApplicationContext context);

  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop on the calling (UI) thread. `setup` is called once when the loop is ready,
  // before any window exists. Returns the exit status: 0 when the last window closed, kFatalExitStatus
  // when the setup hook failed (its message is already on standard error).
  int run(SetupHook setup);

  // UI thread only. Builds, shows and starts loading a window.
  Status build_window(const WindowSettings& settings);

  // UI thread only. Whether a window with this label exists now.
  bool has_window(std::string_view label) const;

  // UI thread only. Loads `url` in the window's web view; an error when there is no such window.
  Status navigate(std::string_view label, const std::string& url);

  // UI thread only. Raises the window and asks for the focus; the desktop may refuse. An activation
  // token (a startup notification id on X11) from the desktop's launch lets the window have it.
  void present(std::string_view label, std::string_view activation_token = {});

  // UI thread only. Asks the window's web view for the cookies it holds for `url`; `done` runs
  // later on the UI thread. Returns false (and never calls `done`) when there is no such window.
  bool read_cookies(std::string_view label, const std::string& url, CookiesCallback done);

  // UI thread only. The desktop notification service, the same one for the life of the application.
  DesktopNotifications& notifications();

  // Any thread. Queues `job` to run once on the UI thread; fails when the event loop has ended.
  // `purpose` names the job's idle source (a static string), so a stalled loop shows what waits.
  Status post_to_main(const char* purpose, std::function<void()> job);

  const config::ApplicationContext& context() const noexcept;

  struct State;  // defined by the platform implementation

 private:
  explicit Application(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tidewell::platform
