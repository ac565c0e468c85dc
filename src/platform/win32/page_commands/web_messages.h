#pragma once
// The page command bridge on WebView2: pages post requests with chrome.webview.postMessage, the
// top-level document's through the view and a frame's through its frame object, and get the
// answer back as a web message to the same document. Who sent a request is what the runtime says
// about the message (its source, and which object raised it), never what the page wrote into it.

#include <functional>
#include <string>

#include "platform/window_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// Posts a JSON text back to the document the request came from.
using SendJson = std::function<void(const std::string& json)>;

// WebMessageReceived from the top-level document (`top_level`) or a frame. A message that is not
// a request of the bridge is left alone; a request gets exactly one answer through `send`.
HRESULT on_web_message(const WindowSettings& settings, ICoreWebView2WebMessageReceivedEventArgs* args, bool top_level,
                       const std::string& view_url, SendJson send);

}  // namespace tidewell::platform::win32
