#include "win32/web_window.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "log/caught.h"
#include "log/log.h"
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

int scaled(int logical, UINT dpi) { return MulDiv(logical, static_cast<int>(dpi), static_cast<int>(kLogicalDpi)); }
int logical(int pixels, UINT dpi) { return MulDiv(pixels, static_cast<int>(kLogicalDpi), static_cast<int>(dpi)); }

// The outer size of a window whose client area is `width` x `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, kStyle, FALSE, 0, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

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
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return ok();
  return last_error("cannot register the main window's class");
}

}  // namespace

struct WebWindow::State : ViewHost {
  WindowSettings settings;
  std::string product_name;
  Hooks hooks;
  UniqueWindow window;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  EventRegistrations events;
  std::unique_ptr<ViewEvents> view_events;
  // The client size, in logical pixels, when the window was last neither maximised, minimised nor
  // full screen: what a restart opens at.
  window_state::WindowSize restored_size;
  bool full_screen = false;
  WINDOWPLACEMENT before_full_screen{};
  double zoom = 1.0;
  bool closing_reported = false;

  ~State() override {
    view_events.reset();
    events.clear();
    if (controller) controller->Close();
    // The window goes without telling anyone: this is the application ending, not the user.
    if (window) SetWindowLongPtrW(window.get(), GWLP_USERDATA, 0);
  }

  UINT dpi() const { return window ? GetDpiForWindow(window.get()) : kLogicalDpi; }

  void fit_view() {
    if (!controller) return;
    RECT client{};
    GetClientRect(window.get(), &client);
    controller->put_Bounds(client);
  }

  void remember_size() {
    if (full_screen || IsZoomed(window.get()) || IsIconic(window.get())) return;
    RECT client{};
    GetClientRect(window.get(), &client);
    const UINT at = dpi();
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

  void report_closing() {
    if (closing_reported || !settings.closing) return;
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
      case WM_ACTIVATE:
        if (view_events && LOWORD(wparam) != WA_INACTIVE) view_events->window_focused();
        return DefWindowProcW(handle, message, wparam, lparam);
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
  if (state == nullptr || !state->window) return DefWindowProcW(window, message, wparam, lparam);
  try {
    return state->handle(message, wparam, lparam);
  } catch (...) {
    log::log_caught("the main window's message handler");
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

void fail_view(const std::weak_ptr<WebWindow::State>& weak, const std::string& error) {
  const auto state = weak.lock();
  if (!state) return;
  log::warn("could not create the web view", {{"error", error}});
  if (state->hooks.failed) state->hooks.failed(kFatalExitStatus);
}

void view_ready(const std::shared_ptr<WebWindow::State>& state, ICoreWebView2Controller* controller) {
  state->controller = ComPtr<ICoreWebView2Controller>(controller);
  if (FAILED(controller->get_CoreWebView2(state->view.out())) || !state->view) {
    fail_view(state, "the web view's controller has no web view");
    return;
  }
  state->fit_view();
  controller->put_ZoomFactor(state->zoom);
  state->view_events = std::make_unique<ViewEvents>(*state, state->environment);
  const WindowSettings& settings = state->settings;
  if (!settings.init_script.empty()) {
    // The runtime runs it in the top-level document of every load, before the page's scripts.
    const HRESULT added =
        state->view->AddScriptToExecuteOnDocumentCreated(to_wide(settings.init_script).c_str(), nullptr);
    if (FAILED(added)) {
      fail_view(state, hresult_text("the web view refused the page script", added));
      return;
    }
  }
  const HRESULT navigated = state->view->Navigate(to_wide(settings.start_url).c_str());
  if (FAILED(navigated)) {
    fail_view(state, hresult_text("the web view refused the start page", navigated));
    return;
  }
  if (settings.ready) settings.ready();
}

}  // namespace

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
  const std::weak_ptr<State> weak = state;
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
          report_missing(web_view::Missing::Runtime, state->product_name,
                         hresult_text("the web view runtime did not start", result), state->window.get());
          if (state->hooks.failed) state->hooks.failed(kFatalExitStatus);
          return S_OK;
        }
        state->environment = ComPtr<ICoreWebView2Environment>(environment);
        const HRESULT started = environment->CreateCoreWebView2Controller(state->window.get(), controller_made.get());
        if (FAILED(started)) fail_view(weak, hresult_text("the runtime could not make the web view", started));
        return S_OK;
      });
  const HRESULT started = factory.value()(nullptr, folder.value().c_str(), nullptr, environment_made.get());
  if (FAILED(started)) {
    const std::string error = hresult_text("the web view runtime was not found", started);
    report_missing(web_view::Missing::Runtime, state->product_name, error, nullptr);
    return Error{error};
  }
  ShowWindow(handle, settings.full_screen || !settings.maximized ? SW_SHOWNORMAL : SW_SHOWMAXIMIZED);
  if (settings.full_screen) state->set_full_screen(true);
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
  if (IsIconic(handle)) ShowWindow(handle, SW_RESTORE);
  SetForegroundWindow(handle);
}

bool WebWindow::read_cookies(const std::string& url, CookiesCallback done) {
  if (!state_->view_events) return false;
  return state_->view_events->read_cookies(url, std::move(done));
}

}  // namespace tidewell::platform::win32
