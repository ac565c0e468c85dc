#include "win32/navigation/web_view_navigation.h"

#include <utility>

namespace tidewell::platform::win32 {
namespace {

// The one place this backend asks the shell about a navigation: the guard's stages are the core's
// to name, and they change with it.
//
// Every load is asked first as Requested, where the shell stops a page's way to the sign-in claim
// whoever asks. The runtime asks before the request of every top-level load and of every redirect,
// and says whether it is the top level's: a top-level URL is then decided like a redirect's target,
// with the whole policy, before anything of it is sent; a frame's document like a frame's response,
// against the frame origins, since the runtime has no content rules to stop it earlier.
bool ask_navigation(const WindowSettings& settings, std::string_view url, bool top_level) {
  if (!settings.navigation) return false;
  using navigation::NavigationStage;
  if (!settings.navigation(url, NavigationStage::Requested)) return false;
  return settings.navigation(url, top_level ? NavigationStage::TopLevelRedirect : NavigationStage::FrameResponse);
}

// The same for a request for a new window: the rules hold whoever asks. It is handed over as one
// no gesture of the user's started, so it meets the pace of unasked opens.
void ask_new_window(const WindowSettings& settings, std::string_view url) {
  if (!settings.new_window) return;
  settings.new_window(url, false);
}

// The addresses the runtime gives a document made from a string.
bool is_document_from_string(std::string_view url) { return url == "about:blank" || url.starts_with("data:text/html"); }

// A load that takes the window off the error page: a web page, not another showing of the error
// page itself.
bool leaves_error_page(std::string_view url) { return url.starts_with("https:") || url.starts_with("http:"); }

}  // namespace

HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level, ErrorPageState* error_page) {
  // Cancelled until the handler lets it go: a handler that throws stops the load.
  args->put_Cancel(TRUE);
  const std::string url = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  if (top_level && error_page != nullptr && std::exchange(error_page->awaiting, false) &&
      is_document_from_string(url)) {
    args->put_Cancel(FALSE);
    return S_OK;
  }
  if (!ask_navigation(settings, url, top_level)) return S_OK;
  args->put_Cancel(FALSE);
  if (top_level && error_page != nullptr && leaves_error_page(url)) error_page->showing = false;
  return S_OK;
}

HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled before anything else: whatever happens next, the runtime opens no window of its own.
  args->put_Handled(TRUE);
  const std::string url = read_string(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
  ask_new_window(settings, url);
  return S_OK;
}

}  // namespace tidewell::platform::win32
