#include "gtk/page_commands/page_bridge.h"

#include <jsc/jsc.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "gtk/common/webkit_ptr.h"
#include "log/caught.h"
#include "page_commands/page_script.h"

namespace tidewell::platform {
namespace {

// The bridge lives in a script world of its own. WebKit cannot tell the native side which frame
// or document sent a script message, so only the top frame runs the relay, the relay takes
// requests only from its own window and origin (a script of an embedded frame posts with its own
// window as the source and is ignored), and it sends along the sending document's own address and
// whether it is the top-level document, read in the private world when the request is relayed.
// Page scripts cannot reach the private world, its message handler or its view of `location`, so
// a page cannot claim another page's address; and the address is the sender's even when the view
// has already started loading another page by the time the message is handled.
constexpr const char* kWorld = "tidewell-bridge";
constexpr const char* kHandlerName = "tidewellBridge";

// The page interface (page_commands::page_interface_script) runs in the page's own world; its
// requests are posted to the window, where the relay takes them.

// The relay, in the private world; the channel's name follows it.
constexpr const char* kRelayStart = R"JS((() => {
  const channel = ')JS";
constexpr const char* kRelayBody = R"JS(';
  addEventListener('message', (event) => {
    const data = event.data;
    if (event.source !== window || event.origin !== location.origin) return;
    if (!data || data.channel !== channel || data.kind !== 'request') return;
    const reply = (ok, field, value) => window.postMessage({channel, kind: 'reply', id: data.id, ok, [field]: value}, '/');
    let message;
    try {
      message = JSON.stringify({cmd: String(data.cmd), args: data.args,
                                sender: {href: location.href, top: window === window.top}});
    } catch (e) {
      reply(false, 'error', 'the arguments cannot be sent');
      return;
    }
    window.webkit.messageHandlers.tidewellBridge.postMessage(message).then(
        (value) => reply(true, 'value', value === undefined ? null : JSON.parse(value)),
        (error) => reply(false, 'error', String(error && error.message ? error.message : error)));
  });
})();)JS";

// Owned by the message handler's signal connection; `view` is a weak pointer, cleared when the
// view goes, so a late message finds no page to answer for.
struct BridgeState {
  WebKitWebView* view = nullptr;
  std::function<void(std::string_view, std::string_view, const PageCommandSender&, WindowSettings::PageReply)> handler;
};

void free_bridge(gpointer data, GClosure*) noexcept {
  auto bridge = take_user_data<BridgeState>(data);
  if (bridge->view != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(bridge->view), reinterpret_cast<gpointer*>(&bridge->view));
}

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const noexcept { webkit_script_message_reply_unref(reply); }
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
  auto* bridge = static_cast<BridgeState*>(data);
  std::shared_ptr<WebKitScriptMessageReply> owned(webkit_script_message_reply_ref(reply), ReplyUnref{});
  auto refuse = [&owned](const char* text) { webkit_script_message_reply_return_error_message(owned.get(), text); };
  try {
    if (!jsc_value_is_string(value) || !bridge->handler || bridge->view == nullptr) {
      refuse("command refused");
      return TRUE;
    }
    GCharPtr text(jsc_value_to_string(value));
    const auto message = nlohmann::json::parse(text.get(), nullptr, /*allow_exceptions=*/false);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string() ||
        !message.contains("sender") || !message["sender"].is_object()) {
      refuse("command refused");
      return TRUE;
    }
    const auto& sender = message["sender"];
    if (!sender.contains("href") || !sender["href"].is_string() || !sender.contains("top") ||
        !sender["top"].is_boolean()) {
      refuse("command refused");
      return TRUE;
    }
    const std::string command = message["cmd"].get<std::string>();
    const std::string args = message.contains("args") ? message["args"].dump() : "{}";
    const std::string document_url = sender["href"].get<std::string>();
    const char* uri = webkit_web_view_get_uri(bridge->view);
    const PageCommandSender from{document_url, sender["top"].get<bool>(), uri != nullptr ? uri : ""};
    // The answer may come later, outside any script call: keep the message's context for it.
    std::shared_ptr<JSCContext> context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), GObjectUnref{});
    bridge->handler(command, args, from, [owned, context](Result<std::string> result) {
      if (!result) {
        webkit_script_message_reply_return_error_message(owned.get(), result.error().c_str());
        return;
      }
      // The relay receives the result as JSON text and parses it in the page's realm.
      auto reply_value = adopt(jsc_value_new_string(context.get(), result.value().c_str()));
      webkit_script_message_reply_return_value(owned.get(), reply_value.get());
    });
  } catch (...) {
    log::log_caught("page command");
    refuse("command failed");
  }
  return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) noexcept {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  return FALSE;
}

// WebKit's own notifications never show: the bridge is the only way to one.
gboolean on_show_notification(WebKitWebView*, WebKitNotification*, gpointer) noexcept { return TRUE; }

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  const UserScriptPtr script(world == nullptr
                                 ? webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
                                 : webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                                                    nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

void attach_page_bridge(WebKitUserContentManager* content, WebKitWebView* view, const WindowSettings& settings) {
  const std::string page_interface = page_commands::page_interface_script(page_commands::PageTransport::WindowMessages);
  add_script(content, page_interface.c_str(), nullptr);
  const std::string relay = std::string(kRelayStart) + page_commands::kBridgeChannel + kRelayBody;
  add_script(content, relay.c_str(), kWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, kWorld);

  auto bridge = std::make_unique<BridgeState>(BridgeState{view, settings.page_command});
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&bridge->view));
  const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect_data(content, signal.c_str(), G_CALLBACK(on_message), give_user_data(std::move(bridge)),
                        &free_bridge, G_CONNECT_DEFAULT);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), nullptr);
}

}  // namespace tidewell::platform
