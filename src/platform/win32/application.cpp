#include "platform/application.h"

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

#include "config/identity.h"
#include "log/caught.h"
#include "log/log.h"
#include "win32/common/ui_queue.h"
#include "win32/notifications/app_user_model_id.h"
#include "win32/web_window.h"

namespace tidewell::platform {

struct Application::State {
  config::ApplicationContext context;
  std::unique_ptr<win32::UiQueue> queue;
  std::map<std::string, std::unique_ptr<win32::WebWindow>, std::less<>> windows;
  DesktopNotifications notifications;
  // Read by worker threads that post jobs, so posting can tell that the loop has ended.
  std::atomic<bool> loop_running{false};
  bool com_ready = false;

  ~State() {
    // The windows' COM objects are released while COM is still initialised on this thread.
    windows.clear();
    if (com_ready) CoUninitialize();
  }
};

Application::Application(std::unique_ptr<State> state) : state_(std::move(state)) {}
Application::~Application() = default;

Result<AppHandle> Application::create(config::ApplicationContext context) {
  auto state = std::make_unique<State>();
  state->context = std::move(context);
  // The web view's objects live in a single-threaded apartment and call back on its message loop:
  // the UI thread's.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return Error{"cannot initialise COM on the UI thread (" + std::to_string(com) + ")"};
  state->com_ready = true;
  // The process's application user model ID, set before any window takes it: it groups the
  // windows on the taskbar and names the sender of the toasts. Without it the shell still runs,
  // its windows grouped by the executable's path. Its registration for the user waits for the
  // first notification.
  if (const Status set = win32::use_app_user_model_id(config::kAppUserModelId); !set)
    log::warn("could not register the application for notifications", {{"error", set.error()}});
  auto queue = win32::UiQueue::create();
  if (!queue) return Error{queue.error()};
  state->queue = std::move(queue).value();
  return AppHandle(new Application(std::move(state)));
}

int Application::run(SetupHook setup) {
  State& state = *state_;
  state.loop_running.store(true);
  Status result = Error{"the application is gone"};
  try {
    result = setup(shared_from_this());
  } catch (...) {
    log::log_caught("application setup");
    result = Error{log::caught_exception_text()};
  }
  int status = kFatalExitStatus;
  if (!result) {
    std::fprintf(stderr, "failed to set up the Tidewell desktop shell: %s\n", result.error().c_str());
  } else {
    // Ends with WM_QUIT: 0 when the last window closed, kFatalExitStatus when its web view could
    // not be made after all.
    MSG message{};
    BOOL got = FALSE;
    while ((got = GetMessageW(&message, nullptr, 0, 0)) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    status = got == 0 ? static_cast<int>(message.wParam) : kFatalExitStatus;
  }
  state.loop_running.store(false);
  state.windows.clear();
  return status;
}

Status Application::build_window(const WindowSettings& settings) {
  State& state = *state_;
  if (state.windows.contains(settings.label)) return Error{"a window labelled " + settings.label + " already exists"};
  const std::string label = settings.label;
  auto window = win32::WebWindow::build(settings, state.context.config.product_name,
                                        {.destroyed =
                                             [&state, label] {
                                               // Posted: the window's own message handler is still on the stack.
                                               (void)state.queue->post([&state, label] {
                                                 state.windows.erase(label);
                                                 if (state.windows.empty()) PostQuitMessage(0);
                                               });
                                             },
                                         .failed = [](int status) { PostQuitMessage(status); },
                                         .post =
                                             [&state](std::function<void()> job) {
                                               return state.loop_running.load() &&
                                                      static_cast<bool>(state.queue->post(std::move(job)));
                                             }});
  if (!window) return Error{window.error()};
  state.windows.emplace(label, std::move(window).value());
  return ok();
}

bool Application::has_window(std::string_view label) const { return state_->windows.contains(label); }

void Application::present(std::string_view label, std::string_view /*activation_token*/) {
  // Windows has no activation tokens: a launch that hands over lets this process take the
  // foreground instead (AllowSetForegroundWindow on its side).
  const auto found = state_->windows.find(label);
  if (found != state_->windows.end()) found->second->present();
}

Status Application::navigate(std::string_view label, const std::string& url) {
  const auto found = state_->windows.find(label);
  if (found == state_->windows.end()) return Error{"no window is labelled " + std::string(label)};
  return found->second->navigate(url);
}

bool Application::read_cookies(std::string_view label, const std::string& url, CookiesCallback done) {
  const auto found = state_->windows.find(label);
  if (found == state_->windows.end()) return false;
  return found->second->read_cookies(url, std::move(done));
}

Status Application::post_to_main(const char* /*purpose*/, std::function<void()> job) {
  if (!state_->loop_running.load()) return Error{"the event loop is not running"};
  return state_->queue->post(std::move(job));
}

DesktopNotifications& Application::notifications() { return state_->notifications; }

const config::ApplicationContext& Application::context() const noexcept { return state_->context; }

}  // namespace tidewell::platform
