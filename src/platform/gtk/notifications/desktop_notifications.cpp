#include "platform/notifications/desktop_notifications.h"

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "config/identity.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/idle_job.h"
#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"
#include "notifications/markup.h"
#include "text/utf8.h"

namespace tidewell::platform {

struct DesktopNotifications::State {
  GObjectPtr<GDBusConnection> bus;
  guint action_subscription = 0;
  guint closed_subscription = 0;
  guint token_subscription = 0;
  struct Click {
    std::uint64_t order = 0;
    std::function<void(std::string_view)> run;
    // The desktop's activation token the server sent for the click under way; the server sends it
    // just before it invokes the action.
    std::string activation_token;
  };
  // Click callbacks by the server's notification id.
  std::map<std::uint32_t, Click> clicks;
  std::uint64_t next_order = 0;
  std::size_t in_flight = 0;
  NotificationSender sender;

  ~State() {
    if (!bus) return;
    if (action_subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), action_subscription);
    if (closed_subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), closed_subscription);
    if (token_subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), token_subscription);
  }
};

namespace {

using State = DesktopNotifications::State;

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 10000;
// The action a notification server invokes when the notification itself is clicked.
constexpr const char* kDefaultAction = "default";
constexpr const char* kDefaultActionLabel = "Open";
// A server that goes away never reports its notifications closed; past this many remembered click
// callbacks the oldest is forgotten, so a long session cannot collect them without bound.
constexpr std::size_t kMaxClickCallbacks = 256;

// A remote error's text without GDBus's "GDBus.Error:<name>: " prefix: the server's own words.
std::string remote_error_text(GError* error) {
  if (error == nullptr) return "unknown error";
  g_dbus_error_strip_remote_error(error);
  return error_text(error);
}

// One notification on its way to the server, from the capabilities call to Notify's answer.
struct Request {
  std::weak_ptr<State> state;
  DesktopNotification notification;
  NotificationSent sent;
  bool clickable = false;

  void finish(const Status& outcome) const {
    auto owner = state.lock();
    if (!owner) return;
    --owner->in_flight;
    if (!sent) return;
    try {
      sent(outcome);
    } catch (...) {
      log::log_caught("a notification's sent callback failed");
    }
  }
};

void run_click(State& state, std::uint32_t id) {
  const auto found = state.clicks.find(id);
  if (found == state.clicks.end()) return;
  // Copies: the callback may show another notification, which can forget this entry. A token is
  // good for one activation.
  const std::function<void(std::string_view)> click = found->second.run;
  const std::string token = std::exchange(found->second.activation_token, {});
  click(token);
}

void on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                      GVariant* parameters, gpointer data) noexcept {
  try {
    auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
    if (!state) return;
    const std::string_view name(signal);
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* action = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &action);
      if (std::string_view(action) == kDefaultAction) run_click(*state, id);
    } else if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
      guint32 id = 0;
      const gchar* token = nullptr;
      g_variant_get(parameters, "(u&s)", &id, &token);
      const auto found = state->clicks.find(id);
      if (found != state->clicks.end()) found->second.activation_token = token;
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
      guint32 id = 0;
      guint32 reason = 0;
      g_variant_get(parameters, "(uu)", &id, &reason);
      state->clicks.erase(id);
    }
  } catch (...) {
    log::log_caught("a notification click failed");
  }
}

guint subscribe(const std::shared_ptr<State>& state, const char* signal) {
  // The bus delivers only what the current owner of the server's name sends.
  return g_dbus_connection_signal_subscribe(
      state->bus.get(), kName, kInterface, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_server_signal,
      give_user_data(std::make_unique<std::weak_ptr<State>>(state)), &delete_user_data<std::weak_ptr<State>>);
}

// Subscribed before the first clickable Notify is sent, so no click can come before the
// subscription; once for the life of the object.
void subscribe_once(const std::shared_ptr<State>& state) {
  if (state->action_subscription == 0) state->action_subscription = subscribe(state, "ActionInvoked");
  if (state->closed_subscription == 0) state->closed_subscription = subscribe(state, "NotificationClosed");
  if (state->token_subscription == 0) state->token_subscription = subscribe(state, "ActivationToken");
}

void remember_click(State& state, std::uint32_t id, std::function<void(std::string_view)> click) {
  state.clicks[id] = State::Click{state.next_order++, std::move(click), {}};
  if (state.clicks.size() <= kMaxClickCallbacks) return;
  auto oldest = state.clicks.begin();
  for (auto it = state.clicks.begin(); it != state.clicks.end(); ++it) {
    if (it->second.order < oldest->second.order) oldest = it;
  }
  state.clicks.erase(oldest);
}

void on_notified(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<Request>(data);
  try {
    GErrorPtr error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(error)));
    if (!reply) {
      request->finish(Error{remote_error_text(error.get())});
      return;
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    auto state = request->state.lock();
    if (request->clickable && state) remember_click(*state, id, std::move(request->notification.on_click));
    request->finish(ok());
    if (state && state->sender.shown) state->sender.shown();
  } catch (...) {
    log::log_caught("a notification's answer could not be handled");
  }
}

void send_notify(std::unique_ptr<Request> request, bool markup, bool actions) {
  auto state = request->state.lock();
  if (!state) return;
  request->clickable = actions && static_cast<bool>(request->notification.on_click);
  if (request->clickable) subscribe_once(state);

  // D-Bus strings must be UTF-8.
  const std::string text = text::replace_invalid_utf8(request->notification.body);
  const std::string shown_body = markup ? notifications::escape_notification_markup(text) : text;
  const std::string summary = text::replace_invalid_utf8(request->notification.title);
  // Actions come in pairs: an identifier and the label a server may show for it.
  const char* const clickable_actions[] = {kDefaultAction, kDefaultActionLabel};
  GVariant* action_list =
      request->clickable ? g_variant_new_strv(clickable_actions, 2) : g_variant_new_strv(nullptr, 0);

  // The desktop entry names the application to servers that group by it or look up its icon and
  // name there; the category says what kind of notification it is.
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!state->sender.desktop_entry.empty())
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(state->sender.desktop_entry.c_str()));
  if (!request->notification.category.empty())
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string(request->notification.category.c_str()));

  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  const std::string app_name(config::kProductName);
  GVariant* parameters =
      g_variant_new("(susss@as@a{sv}i)", app_name.c_str(), 0u, state->sender.icon.c_str(), summary.c_str(),
                    shown_body.c_str(), action_list, g_variant_builder_end(&hints), -1);
  g_dbus_connection_call(state->bus.get(), kName, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &on_notified,
                         give_user_data(std::move(request)));
}

void on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<Request>(data);
  try {
    GErrorPtr error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(error)));
    if (!reply) {
      request->finish(Error{remote_error_text(error.get())});
      return;
    }
    bool markup = false;
    bool actions = false;
    GVariantIter* raw_iter = nullptr;
    g_variant_get(reply.get(), "(as)", &raw_iter);
    const VariantIterPtr iter(raw_iter);
    const gchar* capability = nullptr;
    while (g_variant_iter_loop(iter.get(), "&s", &capability)) {
      const std::string_view name(capability);
      markup = markup || name == "body-markup";
      actions = actions || name == "actions";
    }
    send_notify(std::move(request), markup, actions);
  } catch (...) {
    log::log_caught("a notification could not be sent");
    if (request) request->finish(Error{log::caught_exception_text()});
  }
}

}  // namespace

DesktopNotifications::DesktopNotifications() : state_(std::make_shared<State>()) {}
DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::set_sender(NotificationSender sender) { state_->sender = std::move(sender); }

std::size_t DesktopNotifications::in_flight() const noexcept { return state_->in_flight; }

void DesktopNotifications::show(DesktopNotification notification, NotificationSent sent) {
  if (!state_->bus) {
    // The process's shared session connection, already open once the application has started.
    GErrorPtr error;
    state_->bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    if (!state_->bus) {
      // Answered like a failed call: later, never before show returns.
      if (sent)
        post_idle_job("tidewell notification failed", [sent, text = error_text(error.get())] { sent(Error{text}); });
      return;
    }
  }
  ++state_->in_flight;
  auto request = std::make_unique<Request>(Request{state_, std::move(notification), std::move(sent)});
  g_dbus_connection_call(state_->bus.get(), kName, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &on_capabilities,
                         give_user_data(std::move(request)));
}

}  // namespace tidewell::platform
