/*
 * Shows a desktop notification by calling the notification server over the session bus. Each
 * request first asks the server for its capabilities, because the answer decides whether the body
 * is escaped, and then sends Notify. Nothing is cached between requests, and the first step that
 * fails ends the request with its error text. The calls are synchronous, so the calling thread
 * waits for the server.
 */
#include "platform/desktop_notifications.h"

#include <gio/gio.h>

#include "gtk/gobject_ptr.h"
#include "text/utf8.h"

namespace tidewell::platform {
namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
// Applies to each call separately: a server that stalls on both GetCapabilities and Notify can
// hold the caller for about 20 seconds.
constexpr int kCallTimeoutMs = 10000;

// A remote error's text without GDBus's "GDBus.Error:<name>: " prefix: the server's own words.
std::string remote_error_text(GError* error) {
  if (error == nullptr) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  return error_text(error);
}

Result<bool> reads_body_markup(GDBusConnection* bus) {
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(bus, kName, kPath, kInterface, "GetCapabilities", nullptr,
                                               G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                               &raw));
  GErrorPtr error(raw);
  if (!reply) return Error{remote_error_text(error.get())};
  GVariantIter* iter = nullptr;
  g_variant_get(reply.get(), "(as)", &iter);
  bool markup = false;
  const gchar* capability = nullptr;
  // The "&s" format borrows each string from the reply, so none is freed here and the reply must
  // outlive the loop.
  while (g_variant_iter_loop(iter, "&s", &capability)) {
    if (std::string_view(capability) == "body-markup") markup = true;
  }
  g_variant_iter_free(iter);
  return markup;
}

}  // namespace

// One pass over the input, so the ampersands it inserts are not escaped again: "R&D" becomes
// "R&amp;D". Text that is already escaped gets escaped a second time.
std::string escape_notification_markup(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  for (const char c : body) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

Status show_desktop_notification(std::string_view title, std::string_view body) {
  GError* raw = nullptr;
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (!bus) return Error{error_text(bus_error.get())};

  auto markup = reads_body_markup(bus.get());
  if (!markup) return Error{markup.error()};
  // D-Bus strings must be UTF-8.
  const std::string text = text::replace_invalid_utf8(body);
  // A server without body-markup would show the entities literally, so it gets the plain text.
  const std::string shown_body = markup.value() ? escape_notification_markup(text) : text;
  const std::string summary = text::replace_invalid_utf8(title);

  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  GVariant* parameters = g_variant_new("(susss@as@a{sv}i)", "Tidewell", 0u, "", summary.c_str(), shown_body.c_str(),
                                       g_variant_new_strv(nullptr, 0), g_variant_new("a{sv}", nullptr), -1);
  // GLib expects an empty error slot before each call.
  raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(bus.get(), kName, kPath, kInterface, "Notify", parameters,
                                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                                               &raw));
  GErrorPtr error(raw);
  if (!reply) return Error{remote_error_text(error.get())};
  return ok();
}

}  // namespace tidewell::platform
