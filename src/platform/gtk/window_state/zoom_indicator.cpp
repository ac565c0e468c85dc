#include "gtk/window_state/zoom_indicator.h"

#include <memory>
#include <string>

#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "shortcuts/shortcuts.h"
#include "window_state/zoom.h"

namespace tidewell::platform {
namespace {

constexpr const char* kIndicatorKey = "tidewell-zoom-indicator";
// Long enough to read the number after the last of several quick steps.
constexpr guint kShownMs = 1500;
// Long enough to read a sentence.
constexpr guint kNoticeShownMs = 3000;

// Owned by the label (object data); its timer goes with it.
struct Indicator {
  GtkWidget* label = nullptr;
  guint hide_source = 0;

  Indicator() = default;
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;

  ~Indicator() {
    if (hide_source != 0) g_source_remove(hide_source);
  }
};

gboolean on_hide(gpointer data) noexcept {
  auto* indicator = static_cast<Indicator*>(data);
  indicator->hide_source = 0;
  gtk_widget_set_visible(indicator->label, FALSE);
  return G_SOURCE_REMOVE;
}

void show(Indicator& indicator, const std::string& text, guint shown_ms) {
  gtk_label_set_text(GTK_LABEL(indicator.label), text.c_str());
  gtk_widget_set_visible(indicator.label, TRUE);
  if (indicator.hide_source != 0) g_source_remove(indicator.hide_source);
  indicator.hide_source = g_timeout_add(shown_ms, &on_hide, &indicator);
  g_source_set_name_by_id(indicator.hide_source, "tidewell zoom indicator");
}

void on_zoom_changed(GObject* view, GParamSpec*, gpointer label) noexcept {
  auto* indicator = static_cast<Indicator*>(g_object_get_data(G_OBJECT(label), kIndicatorKey));
  if (indicator == nullptr) return;
  try {
    show(*indicator, window_state::zoom_indicator_text(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view))),
         kShownMs);
  } catch (...) {
    log::log_caught("zoom indicator");
  }
}

// Entering full screen says how to leave it; the window may open in full screen too.
void on_full_screen(GObject* window, GParamSpec*, gpointer label) noexcept {
  auto* indicator = static_cast<Indicator*>(g_object_get_data(G_OBJECT(label), kIndicatorKey));
  if (indicator == nullptr || !gtk_window_is_fullscreen(GTK_WINDOW(window))) return;
  try {
    show(*indicator, std::string(shortcuts::kFullScreenNotice), kNoticeShownMs);
  } catch (...) {
    log::log_caught("full screen notice");
  }
}

void on_realized(GtkWidget* label, gpointer) noexcept {
  GtkRoot* root = gtk_widget_get_root(label);
  if (root == nullptr || g_object_get_data(G_OBJECT(label), "tidewell-follows-full-screen") != nullptr) return;
  g_object_set_data(G_OBJECT(label), "tidewell-follows-full-screen", GINT_TO_POINTER(1));
  g_signal_connect_object(root, "notify::fullscreened", G_CALLBACK(on_full_screen), label, G_CONNECT_DEFAULT);
  on_full_screen(G_OBJECT(root), nullptr, label);
}

}  // namespace

GtkWidget* add_zoom_indicator(WebKitWebView* view) {
  // A plain container for assistive technologies, not a widget named after its type.
  GtkWidget* overlay =
      GTK_WIDGET(g_object_new(GTK_TYPE_OVERLAY, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr));
  gtk_overlay_set_child(GTK_OVERLAY(overlay), GTK_WIDGET(view));
  gtk_widget_set_vexpand(overlay, TRUE);

  GtkWidget* label = gtk_label_new("");
  // The desktop's on-screen-display style: light text on a dark, rounded, translucent box.
  gtk_widget_add_css_class(label, "osd");
  gtk_widget_add_css_class(label, "title-2");
  gtk_widget_set_halign(label, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(label, GTK_ALIGN_START);
  gtk_widget_set_margin_top(label, 24);
  // The pointer goes through it to the page.
  gtk_widget_set_can_target(label, FALSE);
  gtk_widget_set_visible(label, FALSE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), label);

  auto indicator = std::make_unique<Indicator>();
  indicator->label = label;
  attach_owned(G_OBJECT(label), kIndicatorKey, std::move(indicator));
  // Ends with the label, which lives as long as the view beside it.
  g_signal_connect_object(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), label, G_CONNECT_DEFAULT);
  // The window is known once the label is in it.
  g_signal_connect(label, "realize", G_CALLBACK(on_realized), nullptr);
  return overlay;
}

}  // namespace tidewell::platform
