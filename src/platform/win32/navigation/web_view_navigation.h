#pragma once
// The web view's navigation events mapped onto the window's navigation and new-window handlers:
// the answer cancels the navigation or lets it go, and a request for a new window is always
// handled, so the runtime never opens one.

#include <string_view>

#include "platform/window_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// Where the window stands with the shell's error page, a document made from a string.
struct ErrorPageState {
  // From asking for it until the runtime reports the next top-level start, which is its load.
  bool awaiting = false;
  // From asking for it until a web page's top-level load is let go: a reload then means "try
  // again now", and the countdown is written into it.
  bool showing = false;
};

// NavigationStarting of the top-level document (`top_level`) or of a frame inside it.
//
// `error_page`: the window's. The runtime reports the error page's load like any other, under
// about:blank or a data: address. The first top-level start after asking for it is that load and
// goes ahead without the navigation policy (which refuses data: at the top); `awaiting` is cleared
// by whatever top-level start comes first. Only the service's and the listed origins' documents can
// be in the window to start one in between. `showing` ends with the first web page let go at the
// top.
HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level, ErrorPageState* error_page = nullptr);

// NewWindowRequested: handled on every path, with no window given, so the runtime opens none.
HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args);

}  // namespace tidewell::platform::win32
