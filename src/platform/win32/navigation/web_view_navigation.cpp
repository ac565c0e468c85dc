#include "win32/navigation/web_view_navigation.h"

namespace tidewell::platform::win32 {
namespace {

// The one place this backend asks the shell about a navigation: the guard's stages and who started
// the load are the core's to name, and they change with it.
//
// The runtime asks before the request of every top-level load and of every redirect, so a
// top-level URL is decided like a redirect's target: with the whole policy, before anything of it
// is sent. A frame's load is decided at Requested, the stage of a frame the engine does not tell
// apart, where the guard's frame rule applies. The runtime names no document behind a load: the
// top-level document's own navigations count as the service's, and a frame's as unknown.
bool ask_navigation(const WindowSettings& settings, std::string_view url, bool top_level) {
  if (!settings.navigation) return false;
  using navigation::NavigationStage;
  using navigation::Starter;
  return top_level ? settings.navigation(url, NavigationStage::TopLevelRedirect, Starter::ServiceDocument)
                   : settings.navigation(url, NavigationStage::Requested, Starter::Unknown);
}

// The same for a request for a new window; `user_initiated`: the runtime says the user's click or
// key asked for it.
void ask_new_window(const WindowSettings& settings, std::string_view url, bool user_initiated) {
  if (!settings.new_window) return;
  settings.new_window(url, user_initiated ? navigation::Starter::ServiceDocument : navigation::Starter::Unknown);
}

}  // namespace

HRESULT on_navigation_starting(const WindowSettings& settings, ICoreWebView2NavigationStartingEventArgs* args,
                               bool top_level) {
  // Cancelled until the handler lets it go: a handler that throws stops the load.
  args->put_Cancel(TRUE);
  const std::string url = read_string(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri);
  if (ask_navigation(settings, url, top_level)) args->put_Cancel(FALSE);
  return S_OK;
}

HRESULT on_new_window_requested(const WindowSettings& settings, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled before anything else: whatever happens next, the runtime opens no window of its own.
  args->put_Handled(TRUE);
  const std::string url = read_string(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri);
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
  ask_new_window(settings, url, user_initiated != FALSE);
  return S_OK;
}

}  // namespace tidewell::platform::win32
