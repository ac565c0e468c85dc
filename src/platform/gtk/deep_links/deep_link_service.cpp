#include "platform/deep_links/deep_link_service.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "deep_links/deep_links.h"
#include "deep_links/link_receiver.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/idle_job.h"
#include "gtk/common/user_data.h"
#include "gtk/deep_links/scheme_registration.h"
#include "log/caught.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

// The user's shell answers on this name. The first shell keeps it for its whole life: two shells on
// one data folder would contend for one cookie database and show every notification twice.
constexpr const char* kObjectPath = "/app/tidewell/desktop/DeepLinks";
constexpr const char* kInterface = "app.tidewell.desktop.DeepLinks";
constexpr const char* kIntrospection =
    "<node><interface name='app.tidewell.desktop.DeepLinks'>"
    "<method name='Open'><arg type='s' name='payload' direction='in'/>"
    "<arg type='b' name='accepted' direction='out'/></method>"
    "<method name='Present'><arg type='s' name='activation_token' direction='in'/></method>"
    "</interface></node>";
constexpr int kForwardTimeoutMs = 5000;
// A shell that has just started answers once its event loop runs, which can take a while on a busy
// machine; a launch waits that long before it gives up on it.
constexpr int kHandOverTimeoutMs = 25000;
// RequestName without queueing: the answer says at once whether another shell holds the name.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;
// A holder that has just ended leaves the name free again: ask this often before giving up.
constexpr int kClaimAttempts = 3;

std::string bus_name(const std::string& identifier) { return identifier + ".DeepLinks"; }

std::vector<std::string> own_arguments() {
  // Read through GLib, which opens the file close-on-exec (a C++ stream would not). Unreadable, it
  // is a plain launch.
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return {};
  const GCharPtr owned(contents);
  const std::string raw(contents, length);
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

// The name is taken before the window exists: what arrives before the subscription waits for it in
// the receiver.
struct DeepLinkService::Bus {
  explicit Bus(const std::optional<std::string>& launch_link)
      : receiver(std::make_shared<deep_links::LinkReceiver>(launch_link)) {}
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  std::shared_ptr<deep_links::LinkReceiver> receiver;
  std::string name;
  GObjectPtr<GDBusConnection> connection;
  guint registration_id = 0;
  GDBusNodeInfo* introspection = nullptr;

  ~Bus() {
    // The name goes with the connection when the process ends.
    if (registration_id != 0) g_dbus_connection_unregister_object(connection.get(), registration_id);
    if (introspection != nullptr) g_dbus_node_info_unref(introspection);
  }
};

namespace {

// A call of Open or Present whose caller is being checked. It holds the invocation, which is
// answered once the bus has said who the caller is, and the receiver weakly: a service that has
// gone answers nothing.
struct PendingOpen {
  GObjectPtr<GDBusMethodInvocation> invocation;
  bool plain_launch = false;  // Present: `payload` is the activation token
  std::string payload;
  std::weak_ptr<deep_links::LinkReceiver> receiver;
};

// Only this user may hand links to the shell. The session bus is the user's own, and the caller's
// uid is checked as well, so no other account can make the shell navigate. The bus daemon is asked
// without waiting for it: the handler runs on the UI thread.
void on_caller_user(GObject* connection, GAsyncResult* result, gpointer data) noexcept {
  auto open = take_user_data<PendingOpen>(data);
  try {
    GErrorPtr error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, out(error)));
    guint32 uid = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &uid);
    GDBusMethodInvocation* invocation = open->invocation.get();
    if (!reply || uid != getuid()) {
      // The return functions take over the invocation's reference.
      g_dbus_method_invocation_return_error(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), G_DBUS_ERROR,
                                            G_DBUS_ERROR_ACCESS_DENIED, "not this user");
      return;
    }
    const auto receiver = open->receiver.lock();
    if (!receiver) {
      g_dbus_method_invocation_return_error(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)), G_DBUS_ERROR,
                                            G_DBUS_ERROR_FAILED, "the shell is closing");
      return;
    }
    g_dbus_method_invocation_return_value(G_DBUS_METHOD_INVOCATION(g_object_ref(invocation)),
                                          open->plain_launch ? nullptr : g_variant_new("(b)", TRUE));
    receiver->receive({open->plain_launch ? deep_links::Arrival::Kind::Present : deep_links::Arrival::Kind::Links,
                       std::move(open->payload)});
  } catch (...) {
    log::log_caught("a handed-over deep link failed");
  }
}

void on_method_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept {
  auto* bus = static_cast<DeepLinkService::Bus*>(data);
  const std::string_view name(method);
  if (name != "Open" && name != "Present") {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    return;
  }
  const bool plain_launch = name == "Present";
  const gchar* payload = nullptr;
  g_variant_get(parameters, "(&s)", &payload);
  const std::string_view text(payload);
  if (!plain_launch &&
      (text.size() > deep_links::kMaxAnnouncementBytes || !deep_links::is_string_array_payload(text))) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "expected a JSON array of link strings");
    return;
  }
  try {
    std::string copy(text);
    // This function was given the invocation's reference; from here PendingOpen holds it.
    auto open = std::make_unique<PendingOpen>(
        PendingOpen{GObjectPtr<GDBusMethodInvocation>(invocation), plain_launch, std::move(copy), bus->receiver});
    g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, &on_caller_user,
                           give_user_data(std::move(open)));
  } catch (...) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_NO_MEMORY, "out of memory");
  }
}

const GDBusInterfaceVTable kVTable = {&on_method_call, nullptr, nullptr, {}};

}  // namespace

DeepLinkService::DeepLinkService(std::vector<std::string> schemes, std::string identifier)
    : schemes_(std::move(schemes)), identifier_(std::move(identifier)) {
  deep_links::LaunchArgument argument = deep_links::read_launch_argument(own_arguments(), schemes_);
  launch_link_ = std::move(argument.link);
  refused_link_ = std::move(argument.refused);
}

DeepLinkService::~DeepLinkService() = default;

namespace {

enum class NameRequest { Owner, Taken, Failed };

NameRequest request_name(GDBusConnection* connection, const std::string& name, std::string& error_out) {
  GErrorPtr error;
  VariantPtr reply(g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "RequestName",
                                               g_variant_new("(su)", name.c_str(), kDoNotQueue), G_VARIANT_TYPE("(u)"),
                                               G_DBUS_CALL_FLAGS_NONE, kForwardTimeoutMs, nullptr, out(error)));
  if (!reply) {
    error_out = "cannot take the name " + name + ": " + error_text(error.get());
    return NameRequest::Failed;
  }
  guint32 answer = 0;
  g_variant_get(reply.get(), "(u)", &answer);
  return answer == kPrimaryOwner || answer == kAlreadyOwner ? NameRequest::Owner : NameRequest::Taken;
}

// The desktop's token for this launch, which lets the running shell's window take the focus. GTK
// takes XDG_ACTIVATION_TOKEN (Wayland) and DESKTOP_STARTUP_ID (X11) out of the environment as the
// library loads, before main, and hands them to the default display; so a launch that hands over
// initialises GTK just to read it: only the default display gets the token, and GTK 4.18 aborts a
// process that opens a display of its own before GTK is initialised.
std::string activation_token() {
  if (!gtk_init_check()) return {};
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  // Deprecated since GTK 4.10, and GTK has no public replacement for reading the launch's own token
  // (GtkApplication reads it privately for its own hand-over, which the shell does not use). Remove
  // the guard when GTK offers a getter, or when the shell's hand-over becomes GtkApplication's.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const char* token = gdk_display_get_startup_notification_id(display);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return token != nullptr ? token : "";
}

// Calls `method` of the running shell's interface and waits for its answer (null with `error` set
// when there is none).
VariantPtr call_running_shell(GDBusConnection* connection, const std::string& name, const char* method,
                              GVariant* parameters, const GVariantType* reply_type, GErrorPtr& error) {
  return VariantPtr(g_dbus_connection_call_sync(connection, name.c_str(), kObjectPath, kInterface, method, parameters,
                                                reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs,
                                                nullptr, out(error)));
}

// Asks the running shell to show its window, as a plain launch does; what it answers changes
// nothing for this launch, which ends either way.
void present_running_shell(GDBusConnection* connection, const std::string& name) {
  GErrorPtr error;
  (void)call_running_shell(connection, name, "Present", g_variant_new("(s)", activation_token().c_str()),
                           G_VARIANT_TYPE_UNIT, error);
}

}  // namespace

DeepLinkService::Launch DeepLinkService::claim_or_hand_over() {
  // The receiver is there whatever becomes of the bus: the launch link still reaches the subscriber.
  bus_ = std::make_unique<Bus>(launch_link_);
  GErrorPtr bus_error;
  auto connection = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(bus_error)));
  if (!connection) {
    claim_error_ = "no session bus: " + error_text(bus_error.get());
    return Launch::Alone;
  }
  bus_->name = bus_name(identifier_);
  bus_->connection = std::move(connection);
  bus_->introspection = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  if (bus_->introspection == nullptr) {
    claim_error_ = "the deep-link interface does not parse";
    return Launch::Alone;
  }
  // The object is there before the name: a launch that finds the name finds the object too. Its
  // calls are answered once the event loop runs.
  GErrorPtr register_error;
  bus_->registration_id =
      g_dbus_connection_register_object(bus_->connection.get(), kObjectPath, bus_->introspection->interfaces[0],
                                        &kVTable, bus_.get(), nullptr, out(register_error));
  if (bus_->registration_id == 0) {
    claim_error_ = "cannot offer the deep-link interface: " + error_text(register_error.get());
    return Launch::Alone;
  }

  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    switch (request_name(bus_->connection.get(), bus_->name, claim_error_)) {
      case NameRequest::Owner: claim_error_.clear(); return Launch::First;
      case NameRequest::Failed: return Launch::Alone;
      case NameRequest::Taken: break;
    }
    GErrorPtr error;
    const bool link = launch_link_.has_value();
    const VariantPtr reply =
        call_running_shell(bus_->connection.get(), bus_->name, link ? "Open" : "Present",
                           link ? g_variant_new("(s)", deep_links::deep_link_payload({*launch_link_}).c_str())
                                : g_variant_new("(s)", activation_token().c_str()),
                           link ? G_VARIANT_TYPE("(b)") : G_VARIANT_TYPE_UNIT, error);
    deep_links::HandOverAnswer answer = deep_links::HandOverAnswer::Unreachable;
    if (reply) {
      gboolean accepted = TRUE;
      if (link) g_variant_get(reply.get(), "(b)", &accepted);
      answer = accepted ? deep_links::HandOverAnswer::Accepted : deep_links::HandOverAnswer::Refused;
    } else if (g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
               g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
               g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)) {
      // The holder has gone in the meantime. The session bus is this user's alone, so its names
      // are never another user's.
      answer = deep_links::HandOverAnswer::Gone;
    }
    const deep_links::ClaimOutcome outcome = deep_links::claim_outcome(
        answer, refused_link_, reply ? std::string() : error_text(error.get()), attempt, kClaimAttempts);
    if (outcome.retry) continue;
    claim_error_ = outcome.error;
    if (outcome.present_running_shell) present_running_shell(bus_->connection.get(), bus_->name);
    return outcome.launch;
  }
  return Launch::Alone;
}

Status DeepLinkService::register_schemes() { return register_url_schemes(identifier_, schemes_); }

void DeepLinkService::subscribe(const Handler& handler, PresentHandler present) {
  if (!bus_) bus_ = std::make_unique<Bus>(launch_link_);
  // What waits goes out in one job, after the setup has finished.
  if (bus_->receiver->subscribe(handler, std::move(present))) {
    post_idle_job("tidewell waiting deep links", deep_links::deliver_waiting_job(bus_->receiver));
  }
}

}  // namespace tidewell::platform
