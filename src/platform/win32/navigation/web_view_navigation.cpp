#include "win32/navigation/web_view_navigation.h"

#include <bcrypt.h>

#include <array>
#include <cstdio>

#include "log/log.h"
#include "navigation/frame_navigation.h"
#include "navigation/navigation_policy.h"
#include "recovery/error_page.h"

namespace tidewell::platform::win32 {
namespace {

// The one place this backend asks the shell about a navigation: the guard's stages are the core's
// to name, and they change with it.
//
// Every load is asked first as Requested (RedirectRequested for a server's redirect), where the
// shell stops a page's way to the sign-in claim and the sign-in's prepare page whoever asks. The
// runtime asks before the request of every top-level load and of every redirect, and says whether
// it is the top level's: a new top-level load is told as started (the guard's redirects are then
// this load's), and a top-level URL is decided with the whole table before anything of it is sent;
// a frame's document like a frame's response, against the frame origins, since the runtime has no
// content rules to stop it earlier.
bool ask_navigation(const WindowSettings& settings, std::string_view url, bool top_level, bool redirected) {
  if (!settings.navigation) return false;
  using navigation::NavigationStage;
  if (!settings.navigation(url, redirected ? NavigationStage::RedirectRequested : NavigationStage::Requested)) {
    return false;
  }
  if (!top_level) {
    // The rules WebKit's content rules apply to frames before their request.
    const auto parsed = url::Url::parse(url);
    if (!parsed || !navigation::frame_may_navigate_to(*parsed)) return false;
    return settings.navigation(url, NavigationStage::FrameResponse);
  }
  if (!redirected) (void)settings.navigation(url, NavigationStage::TopLevelStarted);
  return settings.navigation(url, NavigationStage::TopLevelRequested);
}

void ask_new_window(const WindowSettings& settings, std::string_view url, bool user_gesture) {
  if (!settings.new_window) return;
  settings.new_window(url, user_gesture);
}

// Whether a server's redirect led here. Unknown counts as a redirect: the check below only refuses
// what no redirect may reach.
bool is_redirect(ICoreWebView2NavigationStartingEventArgs* args) {
  BOOL redirected = FALSE;
  if (FAILED(args->get_IsRedirected(&redirected))) return true;
  return redirected != FALSE;
}

// A server's redirect to anything but the network: file:, data:, about:, another program's scheme.
bool is_refused_redirect(std::string_view url) {
  const auto parsed = url::Url::parse(url);
  return !parsed || !navigation::may_redirect_to(*parsed);
}

// A load that takes the window off the error page: a web page, not another showing of the error
// page itself.
bool leaves_error_page(std::string_view url) { return url.starts_with("https:") || url.starts_with("http:"); }

}  // namespace

std::string new_error_page_address() {
  std::array<unsigned char, 16> bits{};
  if (!BCRYPT_SUCCESS(
          BCryptGenRandom(nullptr, bits.data(), static_cast<ULONG>(bits.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    return {};
  }
  std::string address = to_utf8(kErrorPageOrigin) + "/";
  for (const unsigned char bit : bits) {
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", bit);
    address += hex.data();
  }
  return address;
}

bool is_error_page_origin(std::string_view url) { return url.starts_with(to_utf8(kErrorPageOrigin) + "/"); }

std::string page_address(std::string url, const ErrorPageState& error_page) {
  if (!error_page.address.empty() && url == error_page.address) return std::string(recovery::kErrorPageAddress);
  return url;
}

HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level, ErrorPageState* error_page) {
  // Cancelled until the handler lets it go: a handler that throws stops the load.
  args->put_Cancel(TRUE);
  const std::string url = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  const bool redirected = is_redirect(args);
  if (redirected && is_refused_redirect(url)) {
    log::warn("blocked an unsupported navigation", {{"url", navigation::loggable_url(url)}});
    return S_OK;
  }
  if (top_level && error_page != nullptr && is_error_page_origin(url)) {
    // An earlier showing's address (a history step back onto it) is no page to load again, and
    // none of the browser's either.
    if (error_page->address.empty() || url != error_page->address) return S_OK;
    error_page->showing = true;
    args->put_Cancel(FALSE);
    return S_OK;
  }
  if (!ask_navigation(settings, url, top_level, redirected)) return S_OK;
  args->put_Cancel(FALSE);
  if (top_level && error_page != nullptr && leaves_error_page(url)) error_page->showing = false;
  return S_OK;
}

HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled before anything else: whatever happens next, the runtime opens no window of its own.
  args->put_Handled(TRUE);
  const std::string url = read_string(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
  BOOL user = FALSE;
  // Without the runtime's word the request counts as the page's own.
  if (FAILED(args->get_IsUserInitiated(&user))) user = FALSE;
  ask_new_window(settings, url, user != FALSE);
  return S_OK;
}

}  // namespace tidewell::platform::win32
