#pragma once
// The page interface script every hosted document gets: window.__TIDEWELL__.invoke(cmd, args),
// a promise the shell's answer settles; the services' page APIs as thin wrappers over it (made
// from the page API's command list); and the standard Notification constructor as a call of the
// notify command. Both backends run the same script; what differs is only how a request leaves
// the page and how the answer comes back (the transport).

#include <string>

namespace tidewell::page_commands {

enum class PageTransport {
  // The document's own window: a request is posted to the window itself, where a relay in a script
  // world of the shell's own takes it to the shell and posts the answer back (WebKit).
  WindowMessages,
  // The runtime's channel of the document (chrome.webview): the runtime tells the shell which
  // document posted, and the answer comes back to that document alone (WebView2).
  WebViewMessages,
};

inline constexpr const char* kBridgeChannel = "tidewell-ipc";

// The whole script, one statement, for the document start of every document it is added to.
std::string page_interface_script(PageTransport transport);

}  // namespace tidewell::page_commands
