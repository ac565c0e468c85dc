#pragma once
// The web view's navigation events mapped onto the window's navigation and new-window handlers:
// the answer cancels the navigation or lets it go, and a request for a new window is always
// handled, so the runtime never opens one.

#include <string_view>

#include "platform/window_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// The origin the shell's error page is served under: a name under .invalid, which no resolver
// answers (RFC 6761), so only the window's own resource handler can give it a document.
inline constexpr std::wstring_view kErrorPageOrigin = L"https://error-page.tidewell.invalid";

// Where the window stands with the shell's error page.
struct ErrorPageState {
  // The address the shell loads its error page under, new for every showing: the origin above
  // and an unguessable path no page can know. Only a top-level start of exactly this address is
  // the error page's own load, let go without the navigation policy; an about:blank or data:
  // document a page starts meanwhile meets the policy like any other. Empty until the first one.
  std::string address;
  // The document served under `address`.
  std::string html;
  // From asking for it until a web page's top-level load is let go: a reload then means "try
  // again now", and the countdown is written into it.
  bool showing = false;
};

// A new address for the error page, under kErrorPageOrigin with 128 random bits for its path;
// empty when the system has no random bits to give.
std::string new_error_page_address();

// Whether `url` is an address under kErrorPageOrigin.
bool is_error_page_origin(std::string_view url);

// The window's page address as the shell knows it: the error page's own address is the core's
// address of the error page, whatever the platform serves it under.
std::string page_address(std::string url, const ErrorPageState& error_page);

// NavigationStarting of the top-level document (`top_level`) or of a frame inside it.
//
// A redirect that leads anywhere but http or https is cancelled before anything is asked (the
// runtime says whether a start is a redirect's). A frame never navigates to the sign-in claim or
// the start of the sign-in, whatever the shell would say of the same address at the top.
// `error_page`: the window's; its own load is let through once the shell asked for it.
HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level, ErrorPageState* error_page = nullptr);

// NewWindowRequested: handled on every path, with no window given, so the runtime opens none. The
// shell hears whether the user's gesture started it.
HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args);

}  // namespace tidewell::platform::win32
