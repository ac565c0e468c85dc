#pragma once
// The web view's PermissionRequested, answered by the window itself as WebKit's permission-request
// is on Linux: every permission a page asks the engine for (camera, microphone, location, the
// clipboard, the engine's own notifications, sensors, downloads in a row ...) is refused, for the
// service's pages as for any frame's, and the runtime neither shows its prompt nor keeps the
// answer in the profile. The page's notifications come from the shell's own page interface, whose
// commands the access policy decides.

#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// PermissionRequested: denied, handled (so no frame's handler or prompt is asked after it) and not
// saved in the profile, where the runtime has those switches.
HRESULT on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args);

}  // namespace tidewell::platform::win32
