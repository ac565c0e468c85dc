#pragma once
// The web view's ends of a top-level load and of its processes, as the recovery handler's inputs.

#include <optional>
#include <string>

#include "recovery/page_recovery.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// NavigationCompleted of the top-level document at `url`: a failure as LoadFailed, a success as
// PageCommitted; nothing for a load that was cancelled (by the navigation policy, or replaced by
// another load), which is no failure to recover from.
std::optional<recovery::Input> load_input(ICoreWebView2NavigationCompletedEventArgs* args, const std::string& url);

// ProcessFailed: the end of the process that renders the page, as WebProcessEnded; nothing for
// the ends of other processes (the runtime brings its helpers back itself; the browser process's
// end, which takes the controller with it, is the window's to mend: browser_process_ended).
std::optional<recovery::Input> process_input(ICoreWebView2ProcessFailedEventArgs* args, const std::string& page_url);

// ProcessFailed: whether the runtime's browser process ended, which closes the view and its
// controller for good; only a new environment and controller bring a view back.
bool browser_process_ended(ICoreWebView2ProcessFailedEventArgs* args);

}  // namespace tidewell::platform::win32
