#include "page_commands/page_script.h"

#include "page_commands/page_api.h"

namespace tidewell::page_commands {
namespace {

// `port` is the transport: listen(f) calls f with the data of every message that may be an answer,
// and send(m) posts a request. The relay in WebKit's private world answers on the window too, so
// a message counts only when the window itself posted it (a frame's or another window's posts are
// not the shell's answers); the WebView2 channel carries nothing but the shell's answers.
constexpr const char* kWindowPort =
    "  const port = {listen: (f) => addEventListener('message', (e) => { if (e.source === window) f(e.data); }),\n"
    "                send: (m) => window.postMessage(m, '/')};\n";
constexpr const char* kWebViewPort =
    "  const webview = window.chrome && window.chrome.webview;\n"
    "  if (!webview) return;\n"
    "  const port = {listen: (f) => webview.addEventListener('message', (e) => f(e.data)),\n"
    "                send: (m) => webview.postMessage(m)};\n";

// The replies' bookkeeping: one pending promise per request id. A request whose arguments cannot
// be posted (a function, a DOM node) is refused at once instead of hanging.
constexpr const char* kInvoke = R"JS(  const pending = new Map();
  let next = 1;
  port.listen((data) => {
    if (!data || data.channel !== channel || data.kind !== 'reply') return;
    const entry = pending.get(data.id);
    if (!entry) return;
    pending.delete(data.id);
    if (data.ok) entry.resolve(data.value); else entry.reject(new Error(data.error));
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, {resolve, reject});
    try {
      port.send({channel, kind: 'request', id, cmd: String(cmd), args: args === undefined ? {} : args});
    } catch (e) {
      pending.delete(id);
      reject(new Error('the arguments cannot be sent'));
    }
  });
)JS";

// The standard constructor becomes a call of the notify command, with the options and the title
// as its first argument; the permission is the shell's to decide, so the page sees it granted.
constexpr const char* kNotification = R"JS(  class Notification extends EventTarget {
    constructor(title, options) {
      super();
      const opts = Object.assign({}, options || {}, {title: String(title)});
      this.title = opts.title;
      this.body = opts.body === undefined ? '' : String(opts.body);
      notification.sendNotification(opts).catch(() => {});
    }
    static get permission() { return 'granted'; }
    static requestPermission() { return notification.requestPermission(); }
    close() {}
  }
  Object.defineProperty(window, 'Notification', {value: Notification, writable: true, configurable: true});
)JS";

}  // namespace

std::string page_interface_script(PageTransport transport) {
  std::string script = "(() => {\n";
  script.append(transport == PageTransport::WindowMessages ? kWindowPort : kWebViewPort);
  script.append("  const channel = '").append(kBridgeChannel).append("';\n");
  script.append(kInvoke);
  script.append(page_api_script());
  script.append(kNotification);
  script.append("})();\n");
  return script;
}

}  // namespace tidewell::page_commands
