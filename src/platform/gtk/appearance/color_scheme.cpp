#include "gtk/appearance/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <optional>

#include "appearance/color_scheme.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"

namespace tidewell::platform {

struct PortalColorScheme::State {
  GObjectPtr<GDBusConnection> bus;
  guint subscription = 0;

  ~State() {
    if (bus && subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
  }
};

namespace {

using State = PortalColorScheme::State;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// A portal that does not answer within this long is taken to be absent.
constexpr int kCallTimeoutMs = 5000;

// Read wraps the value in one more variant than SettingChanged does (a portal of version 1 has
// only Read); both are unwrapped down to the number.
std::optional<std::uint32_t> scheme_value(GVariant* value) {
  VariantPtr held(g_variant_ref(value));
  while (held && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT))
    held.reset(g_variant_get_variant(held.get()));
  if (!held || !g_variant_is_of_type(held.get(), G_VARIANT_TYPE_UINT32)) return std::nullopt;
  return g_variant_get_uint32(held.get());
}

void apply(std::uint32_t value) {
  const auto dark = appearance::prefer_dark(appearance::color_scheme_from_portal(value));
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return;
  if (dark) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", *dark ? TRUE : FALSE, nullptr);
  } else {
    // No preference: back to what the toolkit read from the desktop itself.
    gtk_settings_reset_property(settings, "gtk-application-prefer-dark-theme");
  }
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) noexcept {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  GVariant* raw = nullptr;
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &raw);
  const VariantPtr value(raw);
  if (g_strcmp0(name_space, kNamespace) != 0 || g_strcmp0(key, kKey) != 0) return;
  if (const auto scheme = scheme_value(value.get())) apply(*scheme);
}

void on_read(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  auto weak = take_user_data<std::weak_ptr<State>>(data);
  GErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(error)));
  // No portal, or one without the setting: the toolkit's own setting stands.
  if (!reply || !weak->lock()) return;
  GVariant* raw = nullptr;
  g_variant_get(reply.get(), "(v)", &raw);
  const VariantPtr value(raw);
  if (const auto scheme = scheme_value(value.get())) apply(*scheme);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) noexcept {
  auto weak = take_user_data<std::weak_ptr<State>>(data);
  auto state = weak->lock();
  GErrorPtr error;
  auto bus = adopt(g_bus_get_finish(result, out(error)));
  if (!state || !bus) return;
  state->bus = std::move(bus);
  // Subscribed before the value is read, so that no change falls between the two.
  state->subscription =
      g_dbus_connection_signal_subscribe(state->bus.get(), kPortal, kSettings, "SettingChanged", kPath, kNamespace,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &on_setting_changed, nullptr, nullptr);
  g_dbus_connection_call(state->bus.get(), kPortal, kPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &on_read,
                         give_user_data(std::move(weak)));
}

}  // namespace

PortalColorScheme::PortalColorScheme() : state_(std::make_shared<State>()) {
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, give_user_data(std::make_unique<std::weak_ptr<State>>(state_)));
}

PortalColorScheme::~PortalColorScheme() = default;

}  // namespace tidewell::platform
