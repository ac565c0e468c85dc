#pragma once
// The main window on Windows: a top-level window whose client area the WebView2 controller fills.
// It owns the runtime's environment, controller and view; each feature folder adds its event
// handlers to the view and removes them when the window goes (see web_view/events.h).

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/window_settings.h"
#include "util/result.h"

namespace tidewell::platform::win32 {

class WebWindow {
 public:
  struct Hooks {
    // The window is gone (the user closed it): the application drops it.
    std::function<void()> destroyed;
    // The web view could not be made after build() returned: the event loop is to end with this
    // status, as a failed start-up does.
    std::function<void(int status)> failed;
    // Queues a job for the UI thread; false once the event loop has ended.
    std::function<bool(std::function<void()>)> post;
  };

  // Makes the window and starts making its web view; shown as soon as the runtime has been found.
  // An error (after the user was told, when the runtime is missing) when there is no web view to
  // be had.
  static Result<std::unique_ptr<WebWindow>> build(const WindowSettings& settings, std::string product_name,
                                                  Hooks hooks);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  Status navigate(const std::string& url);
  void present();
  bool read_cookies(const std::string& url, CookiesCallback done);

  struct State;  // defined by the implementation

 private:
  explicit WebWindow(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tidewell::platform::win32
