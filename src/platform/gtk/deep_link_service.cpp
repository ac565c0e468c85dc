#include "platform/deep_link_service.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "deep_links/deep_links.h"
#include "gtk/gobject_ptr.h"
#include "gtk/idle_job.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

// The running shell answers on this name; the newest shell owns it and earlier ones wait in the
// queue, taking over when it exits.
constexpr const char* kObjectPath = "/app/tidewell/desktop/DeepLinks";
constexpr const char* kInterface = "app.tidewell.desktop.DeepLinks";
constexpr const char* kIntrospection =
    "<node><interface name='app.tidewell.desktop.DeepLinks'>"
    "<method name='Open'><arg type='s' name='payload' direction='in'/>"
    "<arg type='b' name='accepted' direction='out'/></method>"
    "</interface></node>";
// An announcement is a JSON array of a few links; anything longer is not one.
constexpr size_t kMaxPayloadBytes = 8192;
constexpr int kForwardTimeoutMs = 5000;

std::string bus_name(const std::string& identifier) { return identifier + ".DeepLinks"; }

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < raw.size()) {
    const size_t end = raw.find('\0', start);
    arguments.emplace_back(raw.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program itself
  return arguments;
}

}  // namespace

struct DeepLinkService::Bus {
  std::shared_ptr<Handler> handler;
  std::string name;
  GObjectPtr<GDBusConnection> connection;
  guint owner_id = 0;
  guint registration_id = 0;
  GDBusNodeInfo* introspection = nullptr;

  ~Bus() {
    if (registration_id != 0) g_dbus_connection_unregister_object(connection.get(), registration_id);
    if (owner_id != 0) g_bus_unown_name(owner_id);
    if (introspection != nullptr) g_dbus_node_info_unref(introspection);
  }
};

namespace {

// A call of Open whose caller is being checked. It holds the invocation, which is answered once the
// bus has said who the caller is, and the handler weakly: a service that has gone answers nothing.
struct PendingOpen {
  GObjectPtr<GDBusMethodInvocation> invocation;
  std::string payload;
  std::weak_ptr<DeepLinkService::Handler> handler;
};

// Only this user may hand links to the shell. The session bus is the user's own, and the caller's
// uid is checked as well, so no other account can make the shell navigate. The bus daemon is asked
// without waiting for it: the handler runs on the UI thread.
void on_caller_user(GObject* connection, GAsyncResult* result, gpointer data) noexcept {
  std::unique_ptr<PendingOpen> open(static_cast<PendingOpen*>(data));
  try {
    GError* raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &raw));
    GErrorPtr error(raw);
    guint32 uid = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &uid);
    GDBusMethodInvocation* invocation = open->invocation.get();
    if (!reply || uid != getuid()) {
      // The return functions take over the invocation's reference.
      g_dbus_method_invocation_return_error(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), G_DBUS_ERROR,
                                            G_DBUS_ERROR_ACCESS_DENIED, "not this user");
      return;
    }
    const auto handler = open->handler.lock();
    if (!handler) {
      g_dbus_method_invocation_return_error(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), G_DBUS_ERROR,
                                            G_DBUS_ERROR_FAILED, "the shell is closing");
      return;
    }
    g_dbus_method_invocation_return_value(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)),
                                          g_variant_new("(b)", TRUE));
    (*handler)(open->payload);
  } catch (const std::exception& e) {
    log::emit(log::Level::Error, log::kTarget, "a handed-over deep link failed", {{"error", e.what()}});
  } catch (...) {
    log::emit(log::Level::Error, log::kTarget, "a handed-over deep link failed", {{"error", "unknown exception"}});
  }
}

void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept {
  auto* bus = static_cast<DeepLinkService::Bus*>(data);
  if (std::string_view(method) != "Open") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    return;
  }
  const gchar* payload = nullptr;
  g_variant_get(parameters, "(&s)", &payload);
  const std::string_view text(payload);
  if (text.size() > kMaxPayloadBytes || !is_string_array_payload(text)) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "expected a JSON array of link strings");
    return;
  }
  try {
    std::string copy(text);
    // This function was given the invocation's reference; from here PendingOpen holds it.
    auto* open = new PendingOpen{GObjectPtr<GDBusMethodInvocation>(invocation), std::move(copy), bus->handler};
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, &on_caller_user, open);
  } catch (...) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NO_MEMORY, "out of memory");
  }
}

const GDBusInterfaceVTable kVTable = {&on_method_call, nullptr, nullptr, {}};

// The entry the desktop uses under `file_name`, when it already starts this very executable for
// every scheme: the one a package or `cmake --install` put there, or one written at an earlier
// start. Writing a user entry over an installed one would shadow it under the same name and
// outlive the program once the package is removed.
GObjectPtr<GDesktopAppInfo> entry_running_this_executable(const std::string& file_name, const char* executable,
                                                          const std::vector<std::string>& schemes) {
  auto info = adopt(g_desktop_app_info_new(file_name.c_str()));
  if (!info) return nullptr;
  // Exec names the program as the desktop will run it: a bare name is looked up on the PATH.
  const char* exec_program = g_app_info_get_executable(G_APP_INFO(info.get()));
  if (exec_program == nullptr) return nullptr;
  GCharPtr program(g_find_program_in_path(exec_program));
  if (!program) return nullptr;
  GCharPtr resolved(realpath(program.get(), nullptr));
  if (!resolved || std::string_view(resolved.get()) != executable) return nullptr;
  const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info.get()));
  for (const std::string& scheme : schemes) {
    const std::string type = "x-scheme-handler/" + scheme;
    if (types == nullptr || !g_strv_contains(types, type.c_str())) return nullptr;
  }
  return info;
}

// Writes an entry that runs this executable for every scheme into the user's applications folder;
// answers its path.
Result<std::string> write_user_entry(const std::string& identifier, const std::vector<std::string>& schemes,
                                     const char* executable) {
  GCharPtr folder(g_build_filename(g_get_user_data_dir(), "applications", nullptr));
  if (g_mkdir_with_parents(folder.get(), 0755) != 0) {
    return Error{std::string("cannot create ") + folder.get() + ": " + g_strerror(errno)};
  }
  const std::string file_name = identifier + ".desktop";
  GCharPtr path(g_build_filename(folder.get(), file_name.c_str(), nullptr));
  std::string mime_types;
  for (const std::string& scheme : schemes) mime_types += "x-scheme-handler/" + scheme + ";";
  const std::string entry =
      "[Desktop Entry]\nType=Application\nName=Tidewell\nComment=Desktop shell for the Tidewell calendar\n"
      "Exec=" +
      desktop_entry_exec(executable) + "\nIcon=" + identifier +
      "\nTerminal=false\nCategories=Office;Calendar;\nStartupWMClass=" + identifier + "\nMimeType=" + mime_types + "\n";
  GError* raw = nullptr;
  if (!g_file_set_contents(path.get(), entry.c_str(), static_cast<gssize>(entry.size()), &raw)) {
    GErrorPtr error(raw);
    return Error{error_text(error.get())};
  }
  return std::string(path.get());
}

void on_bus_acquired(GDBusConnection* connection, const gchar*, gpointer data) noexcept {
  auto* bus = static_cast<DeepLinkService::Bus*>(data);
  bus->connection = adopt(G_DBUS_CONNECTION(g_object_ref(connection)));
  bus->registration_id = g_dbus_connection_register_object(connection, kObjectPath, bus->introspection->interfaces[0],
                                                           &kVTable, bus, nullptr, nullptr);
}

}  // namespace

DeepLinkService::DeepLinkService(std::vector<std::string> schemes, std::string identifier)
    : schemes_(std::move(schemes)), identifier_(std::move(identifier)) {
  for (const std::string& scheme : schemes_) {
    if (auto link = tidewell::launch_link(own_arguments(), scheme)) {
      launch_link_ = link->href();
      break;
    }
  }
}

DeepLinkService::~DeepLinkService() = default;

bool DeepLinkService::hand_to_running_shell() {
  if (!launch_link_) return false;
  GError* raw = nullptr;
  auto connection = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GErrorPtr bus_error(raw);
  if (!connection) return false;
  const std::string payload = deep_link_payload({*launch_link_});
  raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_sync(connection.get(), bus_name(identifier_).c_str(), kObjectPath, kInterface,
                                               "Open", g_variant_new("(s)", payload.c_str()), G_VARIANT_TYPE("(b)"),
                                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kForwardTimeoutMs, nullptr, &raw));
  GErrorPtr error(raw);
  if (!reply) return false;
  gboolean accepted = FALSE;
  g_variant_get(reply.get(), "(b)", &accepted);
  return accepted != FALSE;
}

Status DeepLinkService::register_schemes() {
  GError* raw = nullptr;
  GCharPtr executable(g_file_read_link("/proc/self/exe", &raw));
  GErrorPtr exe_error(raw);
  if (!executable) return Error{"cannot find the running executable: " + error_text(exe_error.get())};

  const std::string file_name = identifier_ + ".desktop";
  auto info = entry_running_this_executable(file_name, executable.get(), schemes_);
  if (!info) {
    Result<std::string> written = write_user_entry(identifier_, schemes_, executable.get());
    if (!written) return Error{written.error()};
    info = adopt(g_desktop_app_info_new_from_filename(written.value().c_str()));
    if (!info) return Error{"the desktop entry " + written.value() + " does not load"};
  }
  for (const std::string& scheme : schemes_) {
    // A MimeType line alone does not make the entry the default: GIO reads the default from
    // mimeapps.list, which this call updates without touching its other entries.
    raw = nullptr;
    const std::string type = "x-scheme-handler/" + scheme;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &raw)) {
      GErrorPtr error(raw);
      return Error{error_text(error.get())};
    }
  }
  return ok();
}

void DeepLinkService::subscribe(Handler handler) {
  bus_ = std::make_unique<Bus>();
  bus_->handler = std::make_shared<Handler>(handler);
  bus_->name = bus_name(identifier_);
  bus_->introspection = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (bus_->introspection != nullptr) {
    bus_->owner_id = g_bus_own_name(
        G_BUS_TYPE_SESSION, bus_->name.c_str(),
        static_cast<GBusNameOwnerFlags>(G_BUS_NAME_OWNER_FLAGS_ALLOW_REPLACEMENT | G_BUS_NAME_OWNER_FLAGS_REPLACE),
        &on_bus_acquired, nullptr, nullptr, bus_.get(), nullptr);
  }
  if (launch_link_) {
    // The launch link waited for its first subscriber; it goes out once the setup has finished.
    post_idle_job("tidewell launch link",
                  [handler, payload = deep_link_payload({*launch_link_})] { handler(payload); });
  }
}

}  // namespace tidewell::platform
