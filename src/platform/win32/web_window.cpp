#include "win32/web_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "log/caught.h"
#include "log/log.h"
#include "page_commands/page_script.h"
#include "win32/common/unique_handle.h"
#include "win32/web_view/event_registrations.h"
#include "win32/web_view/loader.h"
#include "win32/web_view/view_events.h"
#include "window_state/window_state.h"

namespace tidewell::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"tidewell.MainWindow";
// The icon group's ID in windows/tidewell.rc (IDI_APPLICATION's value, which Explorer shows).
constexpr WORD kIconId = 32512;
// USER_DEFAULT_SCREEN_DPI: logical pixels are pixels at 96 DPI (100 %).
constexpr UINT kLogicalDpi = 96;
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;
// The recovery handler's one retry timer.
constexpr UINT_PTR kRetryTimer = 1;
constexpr UINT_PTR kResponseTimer = 2;
constexpr UINT_PTR kCountdownTimer = 3;
// A view whose browser process ends sooner than this after it was made counts as lost at once; a
// runtime that loses it at once this many times in a row is not asked again.
constexpr auto kShortLivedView = std::chrono::minutes(1);
constexpr int kShortLivedViewsAllowed = 3;
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): the loader's answer when no runtime is installed.
constexpr HRESULT kNoRuntime = static_cast<HRESULT>(0x80070002);

// MulDiv rounds to nearest, so sizes survive the round trip at scales of 100 % and up: 101 logical
// at 120 DPI is 126 pixels, and 126 * 96 / 120 = 100.8 comes back as 101 where truncation would
// lose one.
int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), static_cast<int>(kLogicalDpi)); }
int logical(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(kLogicalDpi), static_cast<int>(dpi)); }

// The outer size of a window whose client area is `width` x `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  // 800 x 600 at 144 DPI asks for a client area of 1200 x 900 pixels. The adjustment then moves
  // the edges outwards, left and top below zero, so the size is the difference of the edges, not
  // right and bottom.
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Declared ahead because register_class needs its address, while its body needs the complete State
// defined further down.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;

Status register_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = &window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(kIconId));
  window_class.hIconSm =
      static_cast<HICON>(LoadImageW(window_class.hInstance, MAKEINTRESOURCEW(kIconId), IMAGE_ICON,
                                    GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A system colour index stands in for a brush here; Windows expects it plus one, so that index 0
  // is not taken for "no brush".
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  // A class left by an earlier build() in this process counts as success, so a window can be built
  // more than once.
  if (RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return ok();
  return last_error("cannot register the main window's class");
}

}  // namespace

struct WebWindow::State : ViewHost {
  std::weak_ptr<State> self;
  WindowSettings settings;
  std::string product_name;
  Hooks hooks;
  UniqueWindow window;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  CreateEnvironment create_environment = nullptr;
  std::wstring user_data;
  // When the current view was made, and how many views in a row lost their browser process soon
  // after (see kShortLivedView).
  std::chrono::steady_clock::time_point view_made_at;
  int short_lived_views = 0;
  bool ready_reported = false;
  EventRegistrations events;
  std::unique_ptr<ViewEvents> view_events;
  // The client size, in logical pixels, when the window was last neither maximised, minimised nor
  // full screen: what a restart opens at.
  window_state::WindowSize restored_size;
  bool full_screen = false;
  // Meaningful just while full_screen is true: set_full_screen fills it on the way in and restores
  // from it on the way out.
  WINDOWPLACEMENT before_full_screen{};
  double zoom = 1.0;
  bool closing_reported = false;

  ~State() override {
    // The order matters: ViewEvents refers to this State and removes its handlers from the view,
    // so it goes while controller and view still work. The controller is closed next, and the
    // window is destroyed last, by its member.
    view_events.reset();
    events.clear();
    if (controller) controller->Close();
    // The window goes without telling anyone: this is the application ending, not the user.
    if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
  }

  UINT dpi() const { return window ? GetDpiForWindow(window.get()) : kLogicalDpi; }

  // The controller does not follow its parent's size by itself. WM_SIZE calls this, and so does
  // view_ready, because sizes that arrived before the controller existed were dropped here.
  void fit_view() {
    if (!controller) return;
    RECT client{};
    GetClientRect(window.get(), &client);
    controller->put_Bounds(client);
  }

  void remember_size() {
    // The full-screen test is needed although WM_SIZE already filters on SIZE_RESTORED: the
    // borderless window is neither zoomed nor iconic, and the monitor's size would be stored as
    // the restart size.
    if (full_screen || IsZoomed(window.get()) || IsIconic(window.get())) return;
    RECT client{};
    GetClientRect(window.get(), &client);
    const UINT at = dpi();
    // A 1536 x 1152 pixel client area at 144 DPI is stored as 1024 x 768, which a restart can
    // scale for whatever monitor it opens on.
    restored_size = {logical(client.right - client.left, at), logical(client.bottom - client.top, at)};
  }

  // ViewHost: what the view's events ask of the window.
  ICoreWebView2* web_view() override { return view.get(); }
  ICoreWebView2Controller* web_controller() override { return controller.get(); }
  const WindowSettings& window_settings() override { return settings; }
  void set_full_screen(bool on) override {
    if (on == full_screen || !window) return;
    HWND handle = window.get();
    if (on) {
      // Full screen covers the monitor the window is on, without a frame, as a browser's does.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof(monitor);
      before_full_screen.length = sizeof(before_full_screen);
      if (!GetWindowPlacement(handle, &before_full_screen) ||
          !GetMonitorInfoW(MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
      }
      full_screen = true;
      SetWindowLongPtrW(handle, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
      const RECT& area = monitor.rcMonitor;
      SetWindowPos(handle, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                   SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
      full_screen = false;
      SetWindowLongPtrW(handle, GWL_STYLE, static_cast<LONG_PTR>(kStyle | WS_VISIBLE));
      SetWindowPlacement(handle, &before_full_screen);
      SetWindowPos(handle, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
  }
  bool is_full_screen() override { return full_screen; }
  void close_window() override {
    if (window) PostMessageW(window.get(), WM_CLOSE, 0, 0);
  }
  void zoom_changed(double factor) override { zoom = factor; }
  void arm_retry(std::chrono::milliseconds delay) override { arm_timer(kRetryTimer, delay); }
  void arm_response_watch(std::chrono::milliseconds delay) override { arm_timer(kResponseTimer, delay); }
  void arm_countdown(std::chrono::milliseconds delay) override { arm_timer(kCountdownTimer, delay); }
  void arm_timer(UINT_PTR timer, std::chrono::milliseconds delay) {
    if (!window) return;
    if (delay.count() <= 0) {
      KillTimer(window.get(), timer);
      return;
    }
    SetTimer(window.get(), timer, static_cast<UINT>(delay.count()), nullptr);
  }
  bool post(std::function<void()> job) override { return hooks.post && hooks.post(std::move(job)); }
  HWND window_handle() override { return window.get(); }
  void view_lost() override;

  // Keyboard focus belongs in the page whenever the window has it: the runtime's own window inside
  // the client area does not take it by itself.
  void move_focus() {
    if (controller) controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void report_closing() {
    if (closing_reported || !settings.closing) return;
    // Set before the callback, so neither a nested call nor the second call on the way from
    // WM_CLOSE to WM_DESTROY reports twice.
    closing_reported = true;
    settings.closing({.size = restored_size,
                      .maximized = window && (full_screen ? before_full_screen.showCmd == SW_SHOWMAXIMIZED
                                                          : IsZoomed(window.get()) != FALSE),
                      .zoom = zoom,
                      .full_screen = full_screen,
                      .caret_browsing = false});
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    HWND handle = window.get();
    switch (message) {
      case WM_GETMINMAXINFO: {
        // The minimum applies to the client area in logical pixels, so it grows with the scale.
        const SIZE minimum = outer_size(settings.min_width, settings.min_height, dpi());
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        info->ptMinTrackSize = {minimum.cx, minimum.cy};
        return 0;
      }
      case WM_DPICHANGED: {
        // Per-monitor v2: the system proposes the window's rectangle at the new scale.
        const auto* proposed = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(handle, nullptr, proposed->left, proposed->top, proposed->right - proposed->left,
                     proposed->bottom - proposed->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SIZE:
        fit_view();
        if (wparam == SIZE_RESTORED) remember_size();
        return 0;
      case WM_MOVE:
        if (controller) controller->NotifyParentWindowPositionChanged();
        return 0;
      case WM_TIMER:
        if (wparam != kRetryTimer && wparam != kResponseTimer && wparam != kCountdownTimer) {
          return DefWindowProcW(handle, message, wparam, lparam);
        }
        KillTimer(handle, wparam);
        if (view_events && wparam == kRetryTimer) view_events->retry_due();
        if (view_events && wparam == kResponseTimer) view_events->response_overdue();
        if (view_events && wparam == kCountdownTimer) view_events->countdown_tick();
        return 0;
      case WM_ACTIVATE: {
        // After the default handling, which gives the focus to this window itself.
        const LRESULT result = DefWindowProcW(handle, message, wparam, lparam);
        if (LOWORD(wparam) != WA_INACTIVE) {
          if (view_events) view_events->window_focused();
          if (HIWORD(wparam) == 0) move_focus();
        }
        return result;
      }
      case WM_SETFOCUS: move_focus(); return 0;
      case WM_QUERYENDSESSION: return TRUE;
      case WM_ENDSESSION:
        // The session ends once this returns, without WM_CLOSE or WM_DESTROY: the state is saved now.
        if (wparam != FALSE) report_closing();
        return 0;
      case WM_CLOSE:
        report_closing();
        window.reset();  // DestroyWindow: WM_DESTROY follows at once
        return 0;
      case WM_DESTROY:
        report_closing();
        if (hooks.destroyed) hooks.destroyed();
        return 0;
      default: return DefWindowProcW(handle, message, wparam, lparam);
    }
  }
};

namespace {

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    // The state rides in CreateWindowExW's parameter; every later message finds it here.
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    // Per-monitor v2 scales the frame itself; nothing to ask for here.
  }
  auto* state = reinterpret_cast<WebWindow::State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages come before WM_NCCREATE, when there is no state, and the rest of creation runs
  // before build() has stored the handle. Default handling covers both, including the answer to
  // WM_NCCREATE that lets creation go on, and also what follows once ~State has cleared the
  // pointer.
  if (state == nullptr || !state->window) return DefWindowProcW(window, message, wparam, lparam);
  try {
    return state->handle(message, wparam, lparam);
  } catch (...) {
    log::log_caught("the main window's message handler");
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

// The runtime could not make or keep the view: the user is told what failed and the event loop ends.
void fail_view(const std::weak_ptr<WebWindow::State>& weak, const std::string& error) {
  const auto state = weak.lock();
  if (!state) return;
  report_missing(web_view::Missing::ViewFailed, state->product_name, error, state->window.get());
  if (state->hooks.failed) state->hooks.failed(kFatalExitStatus);
}

void navigate_start_page(const std::shared_ptr<WebWindow::State>& state) {
  const WindowSettings& settings = state->settings;
  const HRESULT navigated = state->view->Navigate(to_wide(settings.start_url).c_str());
  if (FAILED(navigated)) {
    fail_view(state, hresult_text("the web view refused the start page", navigated));
    return;
  }
  if (!state->ready_reported) {
    state->ready_reported = true;
    if (settings.ready) settings.ready();
  }
}

// Adds the page's scripts and loads the start page once the runtime has them all: a script counts
// from the first document made after its addition completed, so the start page, loaded sooner,
// could miss the page flag, the bridge and the notifications' constructor.
void add_scripts_then_start(const std::shared_ptr<WebWindow::State>& state, const std::vector<std::wstring>& scripts) {
  struct Pending {
    std::size_t left;
    bool failed = false;
  };
  const auto pending = std::make_shared<Pending>(Pending{scripts.size()});
  const std::weak_ptr<WebWindow::State> weak = state;
  const ComPtr<ICoreWebView2> view = state->view;
  for (const std::wstring& script : scripts) {
    auto added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, "a page script's addition",
        [weak, view, pending](HRESULT result, LPCWSTR) {
          const auto state = weak.lock();
          // A view replaced in the meantime has no start page to load.
          if (!state || state->view.get() != view.get() || pending->failed) return S_OK;
          if (FAILED(result)) {
            pending->failed = true;
            fail_view(weak, hresult_text("the web view refused the page script", result));
            return S_OK;
          }
          if (--pending->left == 0) navigate_start_page(state);
          return S_OK;
        });
    const HRESULT started = view->AddScriptToExecuteOnDocumentCreated(script.c_str(), added.get());
    if (FAILED(started)) {
      pending->failed = true;
      fail_view(state, hresult_text("the web view refused the page script", started));
      return;
    }
  }
}

void view_ready(const std::shared_ptr<WebWindow::State>& state, ICoreWebView2Controller* controller) {
  state->controller = ComPtr<ICoreWebView2Controller>(controller);
  state->view_made_at = std::chrono::steady_clock::now();
  if (FAILED(controller->get_CoreWebView2(state->view.out())) || !state->view) {
    fail_view(state, "the web view's controller has no web view");
    return;
  }
  state->fit_view();
  controller->put_ZoomFactor(state->zoom);
  state->view_events = std::make_unique<ViewEvents>(*state, state->environment);
  if (GetFocus() == state->window.get()) state->move_focus();
  // The page interface in every document, frames included (the runtime cannot limit a script to
  // the top level); the access policy decides each command by the document the runtime names.
  // Then the window's own script, which the runtime runs in the top-level document of every load.
  std::vector<std::wstring> scripts{
      to_wide(page_commands::page_interface_script(page_commands::PageTransport::WebViewMessages))};
  if (!state->settings.init_script.empty()) scripts.push_back(to_wide(state->settings.init_script));
  add_scripts_then_start(state, scripts);
}

// Asks the runtime for an environment and, in it, the window's controller and view. The runtime
// answers later, from the message loop; the answer is what this call returns when it cannot even
// start.
HRESULT start_runtime(const std::shared_ptr<WebWindow::State>& state) {
  const std::weak_ptr<WebWindow::State> weak = state;
  auto controller_made = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, "the web view's creation",
      [weak](HRESULT result, ICoreWebView2Controller* controller) {
        const auto state = weak.lock();
        if (!state) return S_OK;
        if (FAILED(result) || controller == nullptr) {
          fail_view(weak, hresult_text("the runtime could not make the web view", result));
          return S_OK;
        }
        view_ready(state, controller);
        return S_OK;
      });
  auto environment_made = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, "the web view runtime's start",
      [weak, controller_made](HRESULT result, ICoreWebView2Environment* environment) {
        const auto state = weak.lock();
        if (!state) return S_OK;
        if (FAILED(result) || environment == nullptr) {
          const bool missing = result == kNoRuntime;
          report_missing(
              missing ? web_view::Missing::Runtime : web_view::Missing::RuntimeFailed, state->product_name,
              hresult_text(missing ? "the web view runtime was not found" : "the web view runtime did not start",
                           result),
              state->window.get());
          if (state->hooks.failed) state->hooks.failed(kFatalExitStatus);
          return S_OK;
        }
        state->environment = ComPtr<ICoreWebView2Environment>(environment);
        const HRESULT started = environment->CreateCoreWebView2Controller(state->window.get(), controller_made.get());
        if (FAILED(started)) fail_view(weak, hresult_text("the runtime could not make the web view", started));
        return S_OK;
      });
  return state->create_environment(nullptr, state->user_data.c_str(), nullptr, environment_made.get());
}

// The browser process took the controller and the view with it: they are let go and a new
// environment makes new ones, which load the start page.
void replace_view(const std::shared_ptr<WebWindow::State>& state) {
  log::warn("the web view's browser process ended; making a new web view");
  const bool short_lived = std::chrono::steady_clock::now() - state->view_made_at < kShortLivedView;
  state->short_lived_views = short_lived ? state->short_lived_views + 1 : 0;
  state->view_events.reset();
  state->events.clear();
  if (state->controller) state->controller->Close();
  state->controller.reset();
  state->view.reset();
  state->environment.reset();
  if (state->short_lived_views > kShortLivedViewsAllowed) {
    fail_view(state, "the web view's browser process kept ending");
    return;
  }
  const HRESULT started = start_runtime(state);
  if (FAILED(started)) {
    report_missing(web_view::Missing::RuntimeFailed, state->product_name,
                   hresult_text("the web view runtime did not start again", started), state->window.get());
    if (state->hooks.failed) state->hooks.failed(kFatalExitStatus);
  }
}

}  // namespace

void WebWindow::State::view_lost() {
  // After the event: the handler that reports it belongs to the view being replaced.
  post([weak = self] {
    if (const auto state = weak.lock()) replace_view(state);
  });
}

WebWindow::WebWindow(std::shared_ptr<State> state) : state_(std::move(state)) {}
WebWindow::~WebWindow() = default;

Result<std::unique_ptr<WebWindow>> WebWindow::build(const WindowSettings& settings, std::string product_name,
                                                    Hooks hooks) {
  if (Status registered = register_class(); !registered) return Error{registered.error()};
  auto state = std::make_shared<State>();
  state->settings = settings;
  state->product_name = std::move(product_name);
  state->hooks = std::move(hooks);
  state->zoom = settings.zoom;
  state->restored_size = {settings.width, settings.height};
  state->self = state;

  // Made at the system's scale first; once the window knows its monitor, sized at that one's.
  const SIZE first = outer_size(settings.width, settings.height, GetDpiForSystem());
  HWND handle = CreateWindowExW(0, kClassName, to_wide(settings.title).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                first.cx, first.cy, nullptr, nullptr, GetModuleHandleW(nullptr), state.get());
  if (handle == nullptr) return last_error("cannot create the main window");
  state->window.reset(handle);
  const SIZE sized = outer_size(settings.width, settings.height, GetDpiForWindow(handle));
  SetWindowPos(handle, nullptr, 0, 0, sized.cx, sized.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  // The runtime is looked for before the window shows: a launch without it shows the message box
  // alone, not an empty window behind it.
  auto factory = load_environment_factory();
  if (!factory) {
    report_missing(web_view::Missing::Loader, state->product_name, factory.error(), nullptr);
    return Error{factory.error()};
  }
  auto folder = user_data_folder(state->product_name);
  if (!folder) return Error{folder.error()};
  state->create_environment = factory.value();
  state->user_data = std::move(folder).value();
  if (const HRESULT started = start_runtime(state); FAILED(started)) {
    const bool missing = started == kNoRuntime;
    const std::string error =
        hresult_text(missing ? "the web view runtime was not found" : "the web view runtime did not start", started);
    report_missing(missing ? web_view::Missing::Runtime : web_view::Missing::RuntimeFailed, state->product_name, error,
                   nullptr);
    return Error{error};
  }
  ShowWindow(handle, settings.full_screen || !settings.maximized ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  if (settings.full_screen) state->set_full_screen(true);
  // Started again by the system after an update's restart, when it had to end it; never after a
  // crash or a hang, which the error page and the view's replacement see to.
  if (const HRESULT registered = RegisterApplicationRestart(nullptr, RESTART_NO_CRASH | RESTART_NO_HANG);
      FAILED(registered)) {
    log::warn("could not register for a restart", {{"error", hresult_text("RegisterApplicationRestart", registered)}});
  } else {
    log::info("registered for a restart");
  }
  return std::unique_ptr<WebWindow>(new WebWindow(std::move(state)));
}

Status WebWindow::navigate(const std::string& url) {
  if (!state_->view) return Error{"the window's web view is not ready"};
  const HRESULT navigated = state_->view->Navigate(to_wide(url).c_str());
  if (FAILED(navigated)) return Error{hresult_text("the web view refused the page", navigated)};
  return ok();
}

void WebWindow::present() {
  HWND handle = state_->window.get();
  if (handle == nullptr) return;
  // Restores just a minimised window; SW_RESTORE on a maximised one would shrink it.
  if (IsIconic(handle)) ShowWindow(handle, SW_RESTORE);
  SetForegroundWindow(handle);
}

bool WebWindow::read_cookies(const std::string& url, CookiesCallback done) {
  // On this false `done` is not called, so the caller has to answer for itself.
  if (!state_->view_events) return false;
  return state_->view_events->read_cookies(url, std::move(done));
}

}  // namespace tidewell::platform::win32

namespace tidewell::platform {

// The view's input reaches the runtime's own window, which does not report it.
bool window_reports_user_input() { return false; }

}  // namespace tidewell::platform
