#pragma once
// Everything a window's web view reports, wired to the window's settings: each feature folder's
// mapping (navigation/, downloads/, page_commands/, shortcuts/, recovery/) gets its event here, and
// every handler is removed again when the window's ViewEvents goes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/application.h"
#include "platform/recovery/page_control.h"
#include "platform/window_settings.h"
#include "shortcuts/shortcuts.h"
#include "win32/context_menu/context_menu.h"
#include "win32/navigation/web_view_navigation.h"
#include "win32/recovery/network_watch.h"
#include "win32/web_view/event_registrations.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// What the view's events ask of the window that holds them.
class ViewHost {
 public:
  virtual ICoreWebView2* web_view() = 0;
  virtual ICoreWebView2Controller* web_controller() = 0;
  virtual const WindowSettings& window_settings() = 0;
  virtual void set_full_screen(bool on) = 0;
  virtual bool is_full_screen() = 0;
  virtual void close_window() = 0;
  virtual void zoom_changed(double factor) = 0;
  // Arms the window's one retry timer (replacing an armed one), or disarms it with a zero delay;
  // its end calls ViewEvents::retry_due.
  virtual void arm_retry(std::chrono::milliseconds delay) = 0;
  // The same for the window's one response timer; its end calls ViewEvents::response_overdue.
  virtual void arm_response_watch(std::chrono::milliseconds delay) = 0;
  // The same for the window's countdown timer, which keeps the error page's countdown up to date;
  // its end calls ViewEvents::countdown_tick.
  virtual void arm_countdown(std::chrono::milliseconds delay) = 0;
  // Queues a job for the UI thread, after the event being handled; false once the loop has ended.
  virtual bool post(std::function<void()> job) = 0;
  // The window, which owns what the view puts on the clipboard.
  virtual HWND window_handle() = 0;
  // The runtime's browser process ended, taking the controller and the view with it: the window
  // replaces them (after the event, which this object's handler is still in).
  virtual void view_lost() = 0;

 protected:
  virtual ~ViewHost() = default;
};

class ViewEvents final : public PageControl {
 public:
  ViewEvents(ViewHost& host, ComPtr<ICoreWebView2Environment> environment);
  ~ViewEvents();
  ViewEvents(const ViewEvents&) = delete;
  ViewEvents& operator=(const ViewEvents&) = delete;

  bool read_cookies(const std::string& url, CookiesCallback done);
  void run(shortcuts::Command command);
  void retry_due();
  void response_overdue();
  void countdown_tick();
  // The window became the active window: a page that is waiting to be tried again is tried now.
  void window_focused();

  // PageControl, for the recovery handler.
  void show_error_page(const std::string& html) override;
  void load(const std::string& url) override;
  void retry_after(std::chrono::seconds delay) override;
  void cancel_retry() override;
  void watch_response(std::chrono::seconds timeout) override;
  void stop_watching() override;
  void stop_load() override;

 private:
  void attach_frame(ICoreWebView2Frame* frame);
  void recover(const recovery::Input& input);
  std::string view_url();
  void show_countdown();
  MakeMenuItem menu_item_maker();
  void run_menu_entry(const context_menu::Entry& entry);

  ViewHost& host_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2> view_;
  std::uint64_t next_download_ = 1;
  EventRegistrations events_;
  // The frames' own handlers, removed with the frames' registrations; a frame that goes keeps its
  // registrations (each holds the frame) until the view's do.
  std::vector<std::unique_ptr<EventRegistrations>> frames_;
  // Set while this object lives: jobs posted for later find it gone.
  std::shared_ptr<ViewEvents*> alive_;
  ErrorPageState error_page_;
  std::chrono::steady_clock::time_point retry_due_at_{};
  // Last: it reports into the members above.
  std::unique_ptr<NetworkWatch> network_;
};

}  // namespace tidewell::platform::win32
