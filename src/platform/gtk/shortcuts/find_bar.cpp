#include "gtk/shortcuts/find_bar.h"

#include <string>

#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"
#include "shortcuts/find_count.h"

namespace tidewell::platform {
namespace {

constexpr const char* kFindKey = "tidewell-find";
// Highlight every match: the count shown is what the controller found up to this many.
constexpr guint kMaxMatches = 1000;
constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

struct Find {
  WebKitWebView* view;  // lives as long as the window that holds the bar and the view
  GtkSearchBar* bar;
  GtkEditable* entry;
  GtkLabel* count;
  shortcuts::FindCount matches{};
  shortcuts::FindStep step = shortcuts::FindStep::NewSearch;  // what the controller answers next
};

WebKitFindController* controller(Find* find) { return webkit_web_view_get_find_controller(find->view); }

// An empty count is hidden: a screen reader would otherwise meet a label with no text, which it
// reads by the widget's type name.
void set_count(Find* find, const char* text) {
  gtk_label_set_text(find->count, text);
  gtk_widget_set_visible(GTK_WIDGET(find->count), *text != '\0');
}

void on_search_changed(GtkSearchEntry*, gpointer data) noexcept {
  auto* find = static_cast<Find*>(data);
  const char* text = gtk_editable_get_text(find->entry);
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(controller(find));
    set_count(find, "");
    gtk_widget_remove_css_class(GTK_WIDGET(find->entry), "error");
    return;
  }
  find->step = shortcuts::FindStep::NewSearch;
  webkit_find_controller_search(controller(find), text, kFindOptions, kMaxMatches);
}

void on_next(gpointer data) noexcept {
  auto* find = static_cast<Find*>(data);
  const char* text = gtk_editable_get_text(find->entry);
  if (text == nullptr || *text == '\0') return;
  find->step = shortcuts::FindStep::Next;
  webkit_find_controller_search_next(controller(find));
}

void on_previous(gpointer data) noexcept {
  auto* find = static_cast<Find*>(data);
  const char* text = gtk_editable_get_text(find->entry);
  if (text == nullptr || *text == '\0') return;
  find->step = shortcuts::FindStep::Previous;
  webkit_find_controller_search_previous(controller(find));
}

gboolean on_shift_return(GtkWidget*, GVariant*, gpointer data) noexcept {
  on_previous(data);
  return TRUE;
}

// The find controller's handlers get the bar (they are connected for as long as it lives).
Find* find_of_bar(gpointer bar) { return static_cast<Find*>(g_object_get_data(G_OBJECT(bar), kFindKey)); }

void on_found(WebKitFindController*, guint matches, gpointer bar) noexcept {
  Find* find = find_of_bar(bar);
  if (find == nullptr) return;
  try {
    find->matches = shortcuts::after_found(find->matches, find->step, matches);
    set_count(find, shortcuts::find_count_text(find->matches, kMaxMatches).c_str());
    gtk_widget_remove_css_class(GTK_WIDGET(find->entry), "error");
  } catch (...) {
    log::log_caught("find: found text");
  }
}

void on_not_found(WebKitFindController*, gpointer bar) noexcept {
  Find* find = find_of_bar(bar);
  if (find == nullptr) return;
  find->matches = {};
  set_count(find, shortcuts::find_count_text(find->matches, kMaxMatches).c_str());
  gtk_widget_add_css_class(GTK_WIDGET(find->entry), "error");
}

// Closing the bar (Esc, its close button) ends the search and hands the keyboard back to the page.
void on_search_mode(GObject*, GParamSpec*, gpointer data) noexcept {
  auto* find = static_cast<Find*>(data);
  if (gtk_search_bar_get_search_mode(find->bar)) return;
  webkit_find_controller_search_finish(controller(find));
  gtk_widget_grab_focus(GTK_WIDGET(find->view));
}

// An icon alone names nothing for a screen reader (GTK 4.8 reads the image's type name): each
// button carries its name as its accessible label.
GtkWidget* icon_button(const char* icon, const char* name, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_widget_set_focus_on_click(button, FALSE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
  return button;
}

void on_close(gpointer data) noexcept {
  auto* find = static_cast<Find*>(data);
  gtk_search_bar_set_search_mode(find->bar, FALSE);
}

}  // namespace

GtkWidget* make_find_bar(WebKitWebView* view) {
  GtkWidget* entry = gtk_search_entry_new();
  gtk_widget_set_size_request(entry, 260, -1);
  g_object_set(entry, "placeholder-text", "Find in page", nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry), GTK_ACCESSIBLE_PROPERTY_LABEL, "Find in page", -1);
  GtkWidget* count = gtk_label_new("");
  gtk_widget_add_css_class(count, "dim-label");
  gtk_label_set_xalign(GTK_LABEL(count), 0.0F);
  // The count's room is kept when it changes or is hidden, so the buttons beside it stay put: its
  // box is as wide as the widest count.
  GtkWidget* count_room = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_label_set_text(GTK_LABEL(count), shortcuts::widest_find_count_text(kMaxMatches).c_str());
  int widest = 0;
  gtk_widget_measure(count, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &widest, nullptr, nullptr);
  gtk_widget_set_size_request(count_room, widest, -1);
  gtk_label_set_text(GTK_LABEL(count), "");
  gtk_widget_set_visible(count, FALSE);
  gtk_box_append(GTK_BOX(count_room), count);
  GtkWidget* previous = icon_button("go-up-symbolic", "Previous match", "Previous match (Shift+Enter)");
  GtkWidget* next = icon_button("go-down-symbolic", "Next match", "Next match (Enter)");
  // The bar's own close button is named only by its icon in GTK 4.8; this one says what it does.
  GtkWidget* close = icon_button("window-close-symbolic", "Close", "Close (Esc)");
  gtk_widget_add_css_class(close, "flat");

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_append(GTK_BOX(row), entry);
  gtk_box_append(GTK_BOX(row), previous);
  gtk_box_append(GTK_BOX(row), next);
  gtk_box_append(GTK_BOX(row), count_room);
  gtk_box_append(GTK_BOX(row), close);

  GtkWidget* bar = gtk_search_bar_new();
  gtk_search_bar_set_child(GTK_SEARCH_BAR(bar), row);
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar), FALSE);
  gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, "Find in page", -1);
  // Esc in the entry closes the bar.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_EDITABLE(entry));

  auto* find =
      attach_owned(G_OBJECT(bar), kFindKey,
                   std::make_unique<Find>(Find{view, GTK_SEARCH_BAR(bar), GTK_EDITABLE(entry), GTK_LABEL(count)}));

  g_signal_connect(entry, "search-changed", G_CALLBACK(on_search_changed), find);
  g_signal_connect_swapped(entry, "activate", G_CALLBACK(on_next), find);
  g_signal_connect_swapped(entry, "next-match", G_CALLBACK(on_next), find);
  g_signal_connect_swapped(entry, "previous-match", G_CALLBACK(on_previous), find);
  g_signal_connect_swapped(next, "clicked", G_CALLBACK(on_next), find);
  g_signal_connect_swapped(previous, "clicked", G_CALLBACK(on_previous), find);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(on_close), find);
  g_signal_connect(bar, "notify::search-mode-enabled", G_CALLBACK(on_search_mode), find);
  // The controller belongs to the view; these connections end with the bar.
  WebKitFindController* find_controller = webkit_web_view_get_find_controller(view);
  g_signal_connect_object(find_controller, "found-text", G_CALLBACK(on_found), bar, G_CONNECT_DEFAULT);
  g_signal_connect_object(find_controller, "failed-to-find-text", G_CALLBACK(on_not_found), bar, G_CONNECT_DEFAULT);

  // Shift+Enter goes back; the entry would take it as Enter.
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(keys),
      gtk_shortcut_new(gtk_alternative_trigger_new(gtk_shortcut_trigger_parse_string("<Shift>Return"),
                                                   gtk_shortcut_trigger_parse_string("<Shift>KP_Enter")),
                       gtk_callback_action_new(&on_shift_return, find, nullptr)));
  gtk_widget_add_controller(entry, keys);
  return bar;
}

void open_find_bar(GtkWidget* find_bar) {
  auto* find = static_cast<Find*>(g_object_get_data(G_OBJECT(find_bar), kFindKey));
  if (find == nullptr) return;
  gtk_search_bar_set_search_mode(find->bar, TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(find->entry));
  gtk_editable_select_region(find->entry, 0, -1);
}

}  // namespace tidewell::platform
