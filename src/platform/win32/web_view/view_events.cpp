/*
 * Connects one web view's events to the window's settings and carries out what recovery, shortcuts
 * and the context menu ask of that view. The constructor registers the handlers; many pass the
 * event to a mapping function together with the window's settings. Load ends, process failures,
 * timers, focus and the network all go through recover(), whose handler calls back into this
 * object to navigate, show the error page or arm the host's timers. The navigation, resource and
 * address code share error_page_, so they agree on which document is the shell's own. Posted jobs
 * check alive_ before they touch the object.
 */
#include "win32/web_view/view_events.h"

#include <cstring>
#include <utility>
#include <variant>

#include "log/log.h"
#include "platform/navigation/url_opener.h"
#include "recovery/error_page.h"
#include "win32/common/unique_handle.h"
#include "win32/context_menu/context_menu.h"
#include "win32/downloads/download_starting.h"
#include "win32/navigation/resource_requests.h"
#include "win32/navigation/web_view_navigation.h"
#include "win32/page_commands/permission_requests.h"
#include "win32/page_commands/web_messages.h"
#include "win32/recovery/load_events.h"
#include "win32/shortcuts/accelerator_keys.h"
#include "win32/web_view/view_settings.h"
#include "window_state/zoom.h"

namespace tidewell::platform::win32 {
namespace {

// Release builds take the inspector's keys and open nothing; a developer's build opens the
// runtime's developer tools.
#ifdef NDEBUG
constexpr shortcuts::Build kBuild = shortcuts::Build::Release;
#else
constexpr shortcuts::Build kBuild = shortcuts::Build::Developer;
#endif

// Puts text on the clipboard as UTF-16. Failures are silent: if another window has the clipboard
// open, OpenClipboard fails and the old contents stay.
void copy_to_clipboard(HWND owner, const std::string& text) {
  // Converted before the clipboard is opened, since an exception after that would skip
  // CloseClipboard and keep other programs out.
  const std::wstring wide = to_wide(text);
  if (!OpenClipboard(owner)) return;
  // Besides clearing the contents, this makes `owner` the clipboard's owner, which
  // SetClipboardData relies on.
  EmptyClipboard();
  // One unit more for the terminating null that CF_UNICODETEXT needs: "abc" takes (3 + 1) * 2 = 8
  // bytes, and an empty text still takes 2.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  // SetClipboardData takes only movable memory, hence the lock and unlock around the copy. If it
  // refuses the block, the handle frees it at the end of the scope.
  UniqueGlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (void* target = memory ? GlobalLock(memory.get()) : nullptr; target != nullptr) {
    std::memcpy(target, wide.c_str(), bytes);
    GlobalUnlock(memory.get());
    // The clipboard owns the memory once it has taken it.
    if (SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr) memory.release();
  }
  CloseClipboard();
}

}  // namespace

// The host must already have its view and controller, as both are read here. The handlers capture
// `this` without owning it, which holds because the destructor removes them before the members go.
ViewEvents::ViewEvents(ViewHost& host, ComPtr<ICoreWebView2Environment> environment)
    : host_(host),
      environment_(std::move(environment)),
      view_(host.web_view()),
      alive_(std::make_shared<ViewEvents*>(this)) {
  const WindowSettings& settings = host_.window_settings();
  const ComPtr<ICoreWebView2Controller> controller(host_.web_controller());

  // If the settings cannot be read, the view keeps the runtime's defaults and the handlers below
  // are still added.
  if (auto view_settings = ComPtr<ICoreWebView2Settings>(nullptr);
      SUCCEEDED(view_->get_Settings(view_settings.out()))) {
    // The shell takes the keys the runtime would use for its developer tools in a release build;
    // the runtime's own status bar would show link targets over the calendar.
    view_settings->put_AreDevToolsEnabled(kBuild == shortcuts::Build::Developer ? TRUE : FALSE);
    view_settings->put_IsStatusBarEnabled(FALSE);
    // The page's own prompts and the shell's bridge need scripts and web messages.
    view_settings->put_IsWebMessageEnabled(TRUE);
    turn_off_browser_features(view_settings.get());
  }
  // The page's scripts are the window's to add (web_window.cpp): it loads the start page once they
  // are in place.

  events_.add(view_, &ICoreWebView2::add_NavigationStarting, &ICoreWebView2::remove_NavigationStarting,
              make_handler<ICoreWebView2NavigationStartingEventHandler>(
                  IID_ICoreWebView2NavigationStartingEventHandler, "a navigation's start",
                  [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    // The top-level handler gets the error page's state as well; the frame handler
                    // below passes false and is not given it, so a frame's load is judged without
                    // it.
                    return on_navigation_starting(host_.window_settings(), args, true, &error_page_);
                  }));
  events_.add(view_, &ICoreWebView2::add_FrameNavigationStarting, &ICoreWebView2::remove_FrameNavigationStarting,
              make_handler<ICoreWebView2NavigationStartingEventHandler>(
                  IID_ICoreWebView2NavigationStartingEventHandler, "a frame's navigation start",
                  [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                    return on_navigation_starting(host_.window_settings(), args, false);
                  }));
  events_.add(view_, &ICoreWebView2::add_NewWindowRequested, &ICoreWebView2::remove_NewWindowRequested,
              make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                  IID_ICoreWebView2NewWindowRequestedEventHandler, "a new window's request",
                  [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                    return on_new_window_requested(host_.window_settings(), args);
                  }));
  events_.add(view_, &ICoreWebView2::add_WebMessageReceived, &ICoreWebView2::remove_WebMessageReceived,
              make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                  IID_ICoreWebView2WebMessageReceivedEventHandler, "a page command",
                  [this](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
                    // The reply may be sent after this handler has returned, so it holds its own
                    // reference to the view. It captures no `this`, so an answer that comes late
                    // does not depend on this object.
                    const ComPtr<ICoreWebView2> to(sender);
                    return on_web_message(
                        host_.window_settings(), args, true, view_url(),
                        [to](const std::string& json) { to->PostWebMessageAsJson(to_wide(json).c_str()); });
                  }));
  events_.add(view_, &ICoreWebView2::add_NavigationCompleted, &ICoreWebView2::remove_NavigationCompleted,
              make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                  IID_ICoreWebView2NavigationCompletedEventHandler, "a load's end",
                  [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                    // An empty result means that this load's end is nothing for the recovery
                    // handler to act on.
                    auto input = load_input(args, view_url());
                    // A web page answered at the top (not the error page): the guard's awaited
                    // claims and noted origins are this page's from now on.
                    const auto* page = input ? std::get_if<recovery::PageCommitted>(&*input) : nullptr;
                    if (page != nullptr && page->url.starts_with("https:") && host_.window_settings().navigation) {
                      (void)host_.window_settings().navigation(page->url,
                                                               navigation::NavigationStage::TopLevelResponse);
                    }
                    if (input) recover(*input);
                    return S_OK;
                  }));
  events_.add(view_, &ICoreWebView2::add_ProcessFailed, &ICoreWebView2::remove_ProcessFailed,
              make_handler<ICoreWebView2ProcessFailedEventHandler>(
                  IID_ICoreWebView2ProcessFailedEventHandler, "a web process's end",
                  [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                    // Checked first, because the end of the browser process leaves no view to
                    // recover: the host replaces it, and this object with it. Other process
                    // failures leave the view in place and go to the recovery handler.
                    if (browser_process_ended(args)) {
                      host_.view_lost();
                      return S_OK;
                    }
                    if (auto input = process_input(args, view_url())) recover(*input);
                    return S_OK;
                  }));
  events_.add(view_, &ICoreWebView2::add_ContainsFullScreenElementChanged,
              &ICoreWebView2::remove_ContainsFullScreenElementChanged,
              make_handler<ICoreWebView2ContainsFullScreenElementChangedEventHandler>(
                  IID_ICoreWebView2ContainsFullScreenElementChangedEventHandler, "the page's full screen",
                  [this](ICoreWebView2* sender, IUnknown*) {
                    // The event carries no value, so the state is asked of the view itself. If
                    // that fails, the window stays as it is.
                    BOOL contains = FALSE;
                    if (SUCCEEDED(sender->get_ContainsFullScreenElement(&contains))) host_.set_full_screen(contains);
                    return S_OK;
                  }));
  events_.add(controller, &ICoreWebView2Controller::add_ZoomFactorChanged,
              &ICoreWebView2Controller::remove_ZoomFactorChanged,
              make_handler<ICoreWebView2ZoomFactorChangedEventHandler>(
                  IID_ICoreWebView2ZoomFactorChangedEventHandler, "the page's zoom",
                  [this](ICoreWebView2Controller* sender, IUnknown*) {
                    double factor = 1.0;
                    // The host keeps the factor, so that it can be saved when the window closes
                    // and given to a view that replaces this one.
                    if (SUCCEEDED(sender->get_ZoomFactor(&factor))) host_.zoom_changed(factor);
                    return S_OK;
                  }));
  events_.add(controller, &ICoreWebView2Controller::add_AcceleratorKeyPressed,
              &ICoreWebView2Controller::remove_AcceleratorKeyPressed,
              make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
                  IID_ICoreWebView2AcceleratorKeyPressedEventHandler, "a shortcut key",
                  [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                    // The modifiers are read while the event is being handled, since its arguments
                    // name the key but not the modifiers held with it.
                    return on_accelerator_key(args, held_modifiers(), [this](shortcuts::Command command) {
                      // After the event: a command may close the window and its view.
                      host_.post([alive = alive_, command] {
                        // The job shares the cell, not the object. The destructor sets the cell to
                        // null, so a job that runs after it does nothing.
                        if (*alive != nullptr) (*alive)->run(command);
                      });
                    });
                  }));

  // Null on a runtime too old for this interface: downloads then stay with the runtime, and
  // messages from frames are not received.
  if (const auto view4 = view_.query<ICoreWebView2_4>(IID_ICoreWebView2_4)) {
    events_.add(view4, &ICoreWebView2_4::add_DownloadStarting, &ICoreWebView2_4::remove_DownloadStarting,
                make_handler<ICoreWebView2DownloadStartingEventHandler>(
                    IID_ICoreWebView2DownloadStartingEventHandler, "a download's start",
                    [this](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                      // Downloads are numbered 1, 2, 3 and so on for each ViewEvents. A replaced
                      // view starts at 1 again, so a number is unique only within one view.
                      return on_download_starting(
                          host_.window_settings(), next_download_++, view_url(), args,
                          [this](std::function<void()> job) { return host_.post(std::move(job)); });
                    }));
    events_.add(view4, &ICoreWebView2_4::add_FrameCreated, &ICoreWebView2_4::remove_FrameCreated,
                make_handler<ICoreWebView2FrameCreatedEventHandler>(
                    IID_ICoreWebView2FrameCreatedEventHandler, "a frame's creation",
                    [this](ICoreWebView2*, ICoreWebView2FrameCreatedEventArgs* args) {
                      ComPtr<ICoreWebView2Frame> frame;
                      if (SUCCEEDED(args->get_Frame(frame.out())) && frame) attach_frame(frame.get());
                      return S_OK;
                    }));
  }
  if (const auto view11 = view_.query<ICoreWebView2_11>(IID_ICoreWebView2_11)) {
    events_.add(view11, &ICoreWebView2_11::add_ContextMenuRequested, &ICoreWebView2_11::remove_ContextMenuRequested,
                make_handler<ICoreWebView2ContextMenuRequestedEventHandler>(
                    IID_ICoreWebView2ContextMenuRequestedEventHandler, "the context menu",
                    [this](ICoreWebView2*, ICoreWebView2ContextMenuRequestedEventArgs* args) {
                      ComPtr<ICoreWebView2ContextMenuItemCollection> items;
                      if (FAILED(args->get_MenuItems(items.out())) || !items) return S_OK;
                      // The runtime's items are cut down before the shell's are added, so this
                      // filter never sees the shell's entries. It also comes before the target is
                      // read: if that fails, the reduced menu is still what shows.
                      keep_allowed_items(items.get());
                      ComPtr<ICoreWebView2ContextMenuTarget> target;
                      if (FAILED(args->get_ContextMenuTarget(target.out())) || !target) return S_OK;
                      add_shell_entries(items.get(), target_of(target.get(), view_url()), menu_item_maker(),
                                        [this](const context_menu::Entry& entry) { run_menu_entry(entry); });
                      return S_OK;
                    }));
  }
  events_.add(view_, &ICoreWebView2::add_PermissionRequested, &ICoreWebView2::remove_PermissionRequested,
              make_handler<ICoreWebView2PermissionRequestedEventHandler>(
                  IID_ICoreWebView2PermissionRequestedEventHandler, "a permission request",
                  [](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
                    // Captures nothing: the mapping gets the request alone, without the window's
                    // settings.
                    return on_permission_requested(args);
                  }));
  // The runtime raises WebResourceRequested only for addresses that match a filter, so without
  // these the handler below would not be called.
  add_resource_filters(view_.get());
  events_.add(view_, &ICoreWebView2::add_WebResourceRequested, &ICoreWebView2::remove_WebResourceRequested,
              make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                  IID_ICoreWebView2WebResourceRequestedEventHandler, "a request for the service",
                  [this, make = response_maker(environment_)](ICoreWebView2*,
                                                              ICoreWebView2WebResourceRequestedEventArgs* args) {
                    // This is also where the error page gets its content: show_error_page only
                    // navigates to an address, and the request for it arrives here with
                    // error_page_ at hand. Responses can be made only by the environment, hence
                    // the maker built from it once and kept in the handler.
                    return on_web_resource_requested(host_.window_settings(), error_page_, args, make);
                  }));
  (void)settings;

  // Without the system's word the page is still tried again by its countdown.
  if (auto watch = NetworkWatch::start([this] { recover(recovery::NetworkAvailable{}); })) {
    network_ = std::move(watch.value());
  }
}

// The order matters: first whatever could still call in from outside is stopped, then the handlers
// are removed while the members they use are still alive.
ViewEvents::~ViewEvents() {
  // The watch's callback calls recover() on this object, so it has to stop before anything else is
  // taken down.
  network_.reset();
  *alive_ = nullptr;
  // The retry and countdown timers belong to the window and outlive this object. Left armed, they
  // would fire into the ViewEvents made for a replacement view.
  host_.arm_retry(std::chrono::milliseconds(0));
  host_.arm_countdown(std::chrono::milliseconds(0));
  frames_.clear();
  events_.clear();
}

// Listens for page commands from one frame. A frame without the ICoreWebView2Frame2 interface is
// left alone, as both receiving and answering messages need it.
void ViewEvents::attach_frame(ICoreWebView2Frame* frame) {
  const auto frame2 = ComPtr<ICoreWebView2Frame>(frame).query<ICoreWebView2Frame2>(IID_ICoreWebView2Frame2);
  if (!frame2) return;
  auto registrations = std::make_unique<EventRegistrations>();
  registrations->add(
      frame2, &ICoreWebView2Frame2::add_WebMessageReceived, &ICoreWebView2Frame2::remove_WebMessageReceived,
      make_handler<ICoreWebView2FrameWebMessageReceivedEventHandler>(
          IID_ICoreWebView2FrameWebMessageReceivedEventHandler, "a frame's page command",
          [this](ICoreWebView2Frame* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
            // Replies go to the frame that sent the command, not to the top-level page, and are
            // dropped if the interface is not there. The view's address is passed along as the
            // page around the frame, with false to mark the command as a frame's.
            const auto to = ComPtr<ICoreWebView2Frame>(sender).query<ICoreWebView2Frame2>(IID_ICoreWebView2Frame2);
            return on_web_message(host_.window_settings(), args, false, view_url(), [to](const std::string& json) {
              if (to) to->PostWebMessageAsJson(to_wide(json).c_str());
            });
          }));
  frames_.push_back(std::move(registrations));
}

// While the error page shows, the runtime's source is the one-time address made by
// show_error_page, so the source is passed through page_address together with error_page_. A
// failed read reaches it as an empty string.
std::string ViewEvents::view_url() {
  return page_address(read_string(view_.get(), &ICoreWebView2::get_Source), error_page_);
}

// The one way into the recovery handler. The handler gets this object as its PageControl and
// answers by calling it, possibly before this returns, so callers should not count on error_page_
// or the timers being unchanged afterwards. With no handler set, the input is dropped.
void ViewEvents::recover(const recovery::Input& input) {
  const WindowSettings& settings = host_.window_settings();
  if (settings.page_recovery) settings.page_recovery(input, *this);
}

// Comes at most once for each arming, because the window kills the timer before it calls this.
void ViewEvents::retry_due() { recover(recovery::RetryDue{}); }

void ViewEvents::window_focused() { recover(recovery::WindowFocused{}); }

void ViewEvents::show_error_page(const std::string& html) {
  // Under an address of its own each time, which only this window knows and only its resource
  // handler answers: no page can start a load the window would take for its error page.
  error_page_.address = new_error_page_address();
  // Address, content and flag are all set before Navigate, since the handlers for the navigation's
  // start and for the resource request read them once it is under way.
  error_page_.html = html;
  error_page_.showing = true;
  if (!error_page_.address.empty()) view_->Navigate(to_wide(error_page_.address).c_str());
}

// Posted because recover() may be running inside one of the view's event handlers; the navigation
// then starts after that handler has returned. The job keeps its own copy of the address.
void ViewEvents::load(const std::string& url) {
  host_.post([alive = alive_, url] {
    if (*alive != nullptr) (*alive)->view_->Navigate(to_wide(url).c_str());
  });
}

// Two timers run side by side: the retry timer makes the try, and the countdown timer only
// refreshes the text. The due time must be set before show_countdown() reads it. With a delay of
// 10 s, the time left a moment later is just under 10 s, which rounds up, so the page starts at
// 10.
void ViewEvents::retry_after(std::chrono::seconds delay) {
  host_.arm_retry(delay);
  retry_due_at_ = std::chrono::steady_clock::now() + delay;
  host_.arm_countdown(recovery::countdown_step(delay));
  show_countdown();
}

void ViewEvents::cancel_retry() {
  host_.arm_retry(std::chrono::milliseconds(0));
  host_.arm_countdown(std::chrono::milliseconds(0));
  // A try that comes before the countdown is up is being made now: the page says so until its
  // outcome replaces it.
  if (std::chrono::steady_clock::now() < retry_due_at_) {
    // Moving the due time to now makes the time left round to 0. Cancelled 3 s into a 10 s delay,
    // the page goes from 7 straight to 0. A second cancel finds the due time no longer ahead and
    // leaves the text alone.
    retry_due_at_ = std::chrono::steady_clock::now();
    show_countdown();
  }
}

// One link in a chain: the window's timer fires once, so each tick writes the text and arms the
// next. The time left is taken from retry_due_at_ every time, so a late tick does not delay the
// ones after it. It is rounded up to whole milliseconds: 2000.3 ms become 2001, never less than
// what is left.
void ViewEvents::countdown_tick() {
  show_countdown();
  // The next step when the seconds left change (timer messages come late, and a fixed second
  // would drift from the try's own timer); none once it is due.
  host_.arm_countdown(recovery::countdown_step(
      std::chrono::ceil<std::chrono::milliseconds>(retry_due_at_ - std::chrono::steady_clock::now())));
}

// Sets the error page's countdown to the time left. The error page runs no script of its own; this
// one only writes a text into its countdown, and nothing while another document is shown.
void ViewEvents::show_countdown() {
  if (!error_page_.showing) return;
  // Rounded up, so 4.2 s left reads as 5 and 0 appears only once the try is due. Rounding down
  // would show 0 for the whole last second.
  const auto left = std::chrono::ceil<std::chrono::seconds>(retry_due_at_ - std::chrono::steady_clock::now());
  // The script cannot check the document's address (the runtime may have moved on): error_page_ does.
  view_->ExecuteScript(to_wide(recovery::countdown_script(left)).c_str(), nullptr);
}

void ViewEvents::response_overdue() { recover(recovery::ResponseOverdue{}); }

// Watching again while a watch is running starts the time over, since the window has a single
// timer for it.
void ViewEvents::watch_response(std::chrono::seconds timeout) { host_.arm_response_watch(timeout); }

void ViewEvents::stop_watching() { host_.arm_response_watch(std::chrono::milliseconds(0)); }

void ViewEvents::stop_load() {
  if (view_) view_->Stop();
}

// Returns true once the read has been started; its result then comes through `done`, after this
// call. Without the cookie interface or its manager it returns false and never calls `done`. The
// handler captures only `done`, so the answer does not depend on this object still being there.
bool ViewEvents::read_cookies(const std::string& url, CookiesCallback done) {
  const auto view2 = view_.query<ICoreWebView2_2>(IID_ICoreWebView2_2);
  ComPtr<ICoreWebView2CookieManager> manager;
  if (!view2 || FAILED(view2->get_CookieManager(manager.out())) || !manager) return false;
  auto got = make_handler<ICoreWebView2GetCookiesCompletedHandler>(
      IID_ICoreWebView2GetCookiesCompletedHandler, "a cookie read",
      [done](HRESULT result, ICoreWebView2CookieList* list) {
        // A missing list counts as an error even when the result reports success, so `done` gets
        // either an error or a real list.
        if (FAILED(result) || list == nullptr) {
          done(Error{hresult_text("could not read the cookies", result)});
          return S_OK;
        }
        UINT count = 0;
        list->get_Count(&count);
        std::vector<notifications::Cookie> cookies;
        for (UINT index = 0; index < count; ++index) {
          ComPtr<ICoreWebView2Cookie> cookie;
          // A cookie that cannot be fetched is left out, and the others are still delivered.
          if (FAILED(list->GetValueAtIndex(index, cookie.out())) || !cookie) continue;
          cookies.push_back({read_string(cookie.get(), &ICoreWebView2Cookie::get_Name),
                             read_string(cookie.get(), &ICoreWebView2Cookie::get_Value)});
        }
        done(std::move(cookies));
        return S_OK;
      });
  return SUCCEEDED(manager->GetCookies(to_wide(url).c_str(), got.get()));
}

// The returned function holds a reference to the environment and not to this object. It gives a
// null item when the runtime lacks the interface or refuses to make one, so callers must be ready
// for that.
MakeMenuItem ViewEvents::menu_item_maker() {
  const auto environment9 = environment_.query<ICoreWebView2Environment9>(IID_ICoreWebView2Environment9);
  return [environment9](const std::wstring& label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
    ComPtr<ICoreWebView2ContextMenuItem> item;
    if (!environment9 || FAILED(environment9->CreateContextMenuItem(label.c_str(), nullptr, kind, item.out()))) {
      item.reset();
    }
    return item;
  };
}

// What the entry's argument holds depends on its action: the address to open, or the text to copy.
void ViewEvents::run_menu_entry(const context_menu::Entry& entry) {
  using context_menu::Action;
  switch (entry.action) {
    case Action::OpenInBrowser:
      if (const Status opened = open_uri_externally(entry.argument); !opened) {
        log::warn("failed to open an external URL", {{"error", opened.error()}});
      }
      break;
    case Action::CopyText: copy_to_clipboard(host_.window_handle(), entry.argument); break;
    // The pointer's menu keeps the runtime's own editing items; these come only from the keyboard's.
    case Action::Cut:
    case Action::Copy:
    case Action::Paste: break;
  }
}

void ViewEvents::run(shortcuts::Command command) {
  using shortcuts::Command;
  const ComPtr<ICoreWebView2Controller> controller(host_.web_controller());
  // Steps from the factor the view has now, not from a remembered one, so a zoom made with the
  // mouse wheel is taken into account. If the factor cannot be read, the zoom is left alone.
  const auto zoom_to = [&controller](double (*step)(double)) {
    double factor = 1.0;
    if (SUCCEEDED(controller->get_ZoomFactor(&factor))) controller->put_ZoomFactor(step(factor));
  };
  switch (command) {
    case Command::Reload:
    case Command::ReloadBypassingCache:
      // A reload of the error page would show it again: it means "try again now".
      if (error_page_.showing) {
        recover(recovery::ErrorPageRequested{});
      } else if (command == Command::Reload) {
        view_->Reload();
      } else {
        // Reload() has no option to skip the cache, so this goes through the DevTools protocol. No
        // completion handler is passed, and a failure goes unnoticed.
        view_->CallDevToolsProtocolMethod(L"Page.reload", L"{\"ignoreCache\":true}", nullptr);
      }
      break;
    case Command::Back: view_->GoBack(); break;
    case Command::Forward: view_->GoForward(); break;
    case Command::ZoomIn: zoom_to(&window_state::zoom_in); break;
    case Command::ZoomOut: zoom_to(&window_state::zoom_out); break;
    case Command::ZoomReset: controller->put_ZoomFactor(1.0); break;
    // Reads the window's own state, so the key also leaves a full screen that the page asked for.
    case Command::FullScreen: host_.set_full_screen(!host_.is_full_screen()); break;
    case Command::LeaveFullScreen:
      if (host_.is_full_screen()) host_.set_full_screen(false);
      break;
    case Command::Close: host_.close_window(); break;
    case Command::CopyPageAddress: copy_to_clipboard(host_.window_handle(), view_url()); break;
    case Command::Inspector:
      if (shortcuts::acts(command, kBuild)) view_->OpenDevToolsWindow();
      break;
    // The user's own key: the runtime's print dialog, which its browser keys no longer open.
    case Command::Print:
      if (const auto view16 = view_.query<ICoreWebView2_16>(IID_ICoreWebView2_16)) {
        // The browser kind is the runtime's print preview, not the system's dialog. On a runtime
        // without this interface the key does nothing.
        view16->ShowPrintUI(COREWEBVIEW2_PRINT_DIALOG_KIND_BROWSER);
      }
      break;
    // Find and the shortcuts list have no view of the shell's on Windows yet, and the runtime's find
    // bar opens only from its browser keys, which are off; the menu key opens the runtime's context
    // menu; caret browsing has no switch in the runtime.
    case Command::Find:
    case Command::ShowShortcuts:
    case Command::ContextMenu:
    // The switch has no default, so a compiler that warns about unhandled enumerators will point
    // here when a command is added.
    case Command::CaretBrowsing: break;
  }
}

}  // namespace tidewell::platform::win32
