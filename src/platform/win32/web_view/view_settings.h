#pragma once
// The runtime's settings that would let a page, or a key, reach a feature of a browser the window
// is not: each is turned off where the runtime has the switch.

#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// Turns off, on the view's settings and the newer interfaces of the same object:
// - general autofill and password saving (the runtime's own prompts to keep what a form held);
// - the browser's accelerator keys (find, print, reload, zoom, developer tools, save, the
//   browser keys): the window's own shortcuts come through AcceleratorKeyPressed whatever this
//   says, and editing and movement keys stay the page's;
// - host objects (the window hands none to its pages) and the runtime's built-in error page (the
//   shell shows its own, as on Linux).
// Script dialogs (alert, confirm, prompt) stay the runtime's, as WebKit's are on Linux.
void turn_off_browser_features(ICoreWebView2Settings* settings);

}  // namespace tidewell::platform::win32
