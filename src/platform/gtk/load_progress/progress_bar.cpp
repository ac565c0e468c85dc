#include "gtk/load_progress/progress_bar.h"

#include <memory>
#include <string>

#include "gtk/common/user_data.h"
#include "load_progress/load_progress.h"

namespace tidewell::platform {
namespace {

constexpr const char* kProgressKey = "tidewell-load-progress";

// Owned by the bar (object data); its timer goes with it.
struct Progress {
  GtkWidget* bar = nullptr;
  guint show_source = 0;

  Progress() = default;
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress() { disarm(); }

  void disarm() {
    if (show_source != 0) g_source_remove(show_source);
    show_source = 0;
  }

  void arm() {
    if (show_source != 0 || gtk_widget_get_visible(bar)) return;
    show_source = g_timeout_add(static_cast<guint>(load_progress::kShowAfter.count()), &Progress::on_show, this);
    g_source_set_name_by_id(show_source, "tidewell load progress");
  }

  void end() {
    disarm();
    gtk_widget_set_visible(bar, FALSE);
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), load_progress::kLeastFraction);
  }

  static gboolean on_show(gpointer data) noexcept {
    auto* progress = static_cast<Progress*>(data);
    progress->show_source = 0;
    gtk_widget_set_visible(progress->bar, TRUE);
    return G_SOURCE_REMOVE;
  }
};

Progress* progress_of(gpointer bar) { return static_cast<Progress*>(g_object_get_data(G_OBJECT(bar), kProgressKey)); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer bar) noexcept {
  Progress* progress = progress_of(bar);
  if (progress == nullptr) return;
  // A failed load ends with FINISHED too, after load-failed.
  if (event == WEBKIT_LOAD_STARTED) {
    progress->arm();
  } else if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) {
    progress->end();
  }
}

void on_estimate(GObject* view, GParamSpec*, gpointer bar) noexcept {
  const double estimate = webkit_web_view_get_estimated_load_progress(WEBKIT_WEB_VIEW(view));
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), load_progress::shown_fraction(estimate));
}

}  // namespace

void add_load_progress(GtkOverlay* overlay, WebKitWebView* view) {
  GtkWidget* bar = gtk_progress_bar_new();
  // The theme's own bar, along the top edge of the page. (Not its "osd" style: GTK 4.8 measures
  // that one's trough narrower than its ends and warns on every layout.)
  gtk_widget_set_halign(bar, GTK_ALIGN_FILL);
  gtk_widget_set_valign(bar, GTK_ALIGN_START);
  // The pointer goes through it to the page.
  gtk_widget_set_can_target(bar, FALSE);
  gtk_widget_set_visible(bar, FALSE);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar), load_progress::kLeastFraction);
  const std::string name(load_progress::kAccessibleName);
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  gtk_overlay_add_overlay(overlay, bar);

  Progress* progress = attach_owned(G_OBJECT(bar), kProgressKey, std::make_unique<Progress>());
  progress->bar = bar;
  // Both end with the bar, which lives as long as the view beside it.
  g_signal_connect_object(view, "load-changed", G_CALLBACK(on_load_changed), bar, G_CONNECT_DEFAULT);
  g_signal_connect_object(view, "notify::estimated-load-progress", G_CALLBACK(on_estimate), bar, G_CONNECT_DEFAULT);
  progress->arm();
}

}  // namespace tidewell::platform
