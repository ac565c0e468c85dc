#include "gtk/shortcuts/shortcuts.h"

#include <string>
#include <vector>

#include "context_menu/context_menu.h"
#include "gtk/common/glib_log.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "gtk/context_menu/context_menu.h"
#include "gtk/shortcuts/find_bar.h"
#include "gtk/shortcuts/shortcuts_window.h"
#include "log/caught.h"
#include "log/log.h"
#include "shortcuts/shortcuts.h"
#include "window_state/zoom.h"

namespace tidewell::platform {
namespace {

constexpr const char* kShortcutsKey = "tidewell-shortcuts";
// A touchpad reports scrolling in pixels: this much of it makes one zoom step, about what one
// wheel notch scrolls.
constexpr double kPixelsPerZoomStep = 50.0;

struct Targets {
  GtkWindow* window;  // owns this record; the view and the bar are its descendants
  WebKitWebView* view;
  GtkWidget* find_bar;
  window_state::ScrollZoom scroll;
};

using shortcuts::Command;
using shortcuts::Order;

// Release builds swallow the inspector's keys; a developer's build opens the toolkit's inspector
// on them without asking first.
#ifdef NDEBUG
constexpr shortcuts::Build kBuild = shortcuts::Build::Release;
#else
constexpr shortcuts::Build kBuild = shortcuts::Build::Developer;
#endif

void set_zoom(Targets& targets, double zoom) { webkit_web_view_set_zoom_level(targets.view, zoom); }

void print_page(Targets& targets) {
  auto operation = adopt(webkit_print_operation_new(targets.view));
  // WebKitGTK 2.50 on GTK 4 destroys its print dialog a second time when the dialog is dismissed
  // with Esc (GTK has already destroyed it), and GTK logs the failed check at ERROR; the dialog
  // and printing are unaffected. Remove once webkit_print_operation_run_dialog, dismissed with
  // Esc, logs nothing.
  const ExpectedToolkitAssertion known_bug("gtk_window_destroy: assertion 'GTK_IS_WINDOW (window)' failed");
  // Returns when the dialog closes; printing itself goes on in the background.
  webkit_print_operation_run_dialog(operation.get(), targets.window);
}

void show_shortcuts(Targets& targets) {
  // The rows hold the table's text as C strings: the table's views are literals, each ending in NUL.
  std::vector<ShortcutRow> rows;
  for (const shortcuts::Shortcut& shortcut : shortcuts::listed(kBuild)) {
    rows.push_back({shortcut.group.data(), shortcut.title.data(), shortcut.shown.data()});
  }
  show_shortcuts_window(targets.window, rows);
}

void toggle_full_screen(GtkWindow* window) {
  if (gtk_window_is_fullscreen(window)) {
    gtk_window_unfullscreen(window);
  } else {
    gtk_window_fullscreen(window);
  }
}

void toggle_caret_browsing(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_caret_browsing(settings, !webkit_settings_get_enable_caret_browsing(settings));
}

// Puts the page's address on the clipboard, to share it.
void copy_page_address(Targets& targets) {
  const char* uri = webkit_web_view_get_uri(targets.view);
  const auto address = context_menu::shareable_page_address(uri != nullptr ? uri : "");
  if (address) gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(targets.window)), address->c_str());
}

void run(Targets& targets, Command command) {
  WebKitWebView* view = targets.view;
  switch (command) {
    case Command::Reload: webkit_web_view_reload(view); break;
    case Command::ReloadBypassingCache: webkit_web_view_reload_bypass_cache(view); break;
    case Command::Back:
      if (webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
      break;
    case Command::Forward:
      if (webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
      break;
    case Command::ZoomIn: set_zoom(targets, window_state::zoom_in(webkit_web_view_get_zoom_level(view))); break;
    case Command::ZoomOut: set_zoom(targets, window_state::zoom_out(webkit_web_view_get_zoom_level(view))); break;
    case Command::ZoomReset: set_zoom(targets, window_state::kDefaultZoom); break;
    case Command::Find: open_find_bar(targets.find_bar); break;
    case Command::Print: print_page(targets); break;
    case Command::Close: gtk_window_close(targets.window); break;
    case Command::ShowShortcuts: show_shortcuts(targets); break;
    case Command::FullScreen: toggle_full_screen(targets.window); break;
    case Command::LeaveFullScreen: gtk_window_unfullscreen(targets.window); break;
    case Command::CaretBrowsing: toggle_caret_browsing(view); break;
    case Command::CopyPageAddress: copy_page_address(targets); break;
    case Command::ContextMenu: open_context_menu_from_keyboard(view); break;
    case Command::Inspector:
      if (shortcuts::acts(command, kBuild)) gtk_window_set_interactive_debugging(TRUE);
      break;
  }
}

Targets* targets_of(GtkWidget* window) {
  return static_cast<Targets*>(g_object_get_data(G_OBJECT(window), kShortcutsKey));
}

gboolean on_shortcut(GtkWidget* window, GVariant*, gpointer data) noexcept {
  Targets* targets = targets_of(window);
  if (targets == nullptr) return FALSE;
  const auto command = static_cast<Command>(GPOINTER_TO_INT(data));
  // The menu key belongs to the focused widget: the page's menu opens only while the page has the
  // keyboard; the find field keeps its own menu.
  if (command == Command::ContextMenu && !gtk_widget_has_focus(GTK_WIDGET(targets->view))) return FALSE;
  // Esc is the page's, and the find bar's, except to leave full screen.
  if (command == Command::LeaveFullScreen && !gtk_window_is_fullscreen(targets->window)) return FALSE;
  try {
    run(*targets, command);
  } catch (...) {
    log::log_caught("shortcut");
  }
  return TRUE;
}

// Ctrl with the wheel or a two-finger swipe zooms; without Ctrl the page scrolls as usual.
gboolean on_scroll(GtkEventControllerScroll* controller, double, double dy, gpointer data) noexcept {
  auto* targets = static_cast<Targets*>(data);
  const GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
  if ((state & GDK_MODIFIER_MASK & ~GDK_LOCK_MASK) != GDK_CONTROL_MASK) return FALSE;
  if (gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE) dy /= kPixelsPerZoomStep;
  int steps = targets->scroll.steps(dy);
  double zoom = webkit_web_view_get_zoom_level(targets->view);
  for (; steps > 0; --steps) zoom = window_state::zoom_in(zoom);
  for (; steps < 0; ++steps) zoom = window_state::zoom_out(zoom);
  set_zoom(*targets, zoom);
  return TRUE;
}

GtkEventController* shortcut_controller(Order order) {
  GtkEventController* controller = gtk_shortcut_controller_new();
  // Capture runs before the focused web view sees the key; bubble runs only for keys the page left
  // unhandled, which WebKit hands back up the widget tree.
  gtk_event_controller_set_propagation_phase(controller,
                                             order == Order::ShellFirst ? GTK_PHASE_CAPTURE : GTK_PHASE_BUBBLE);
  for (const shortcuts::Shortcut& shortcut : shortcuts::table()) {
    if (shortcut.order != order) continue;
    const std::string triggers(shortcut.triggers);
    GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(triggers.c_str());
    if (trigger == nullptr) {
      log::warn("could not read a shortcut", {{"error", "GTK cannot parse the trigger " + triggers}});
      continue;
    }
    gtk_shortcut_controller_add_shortcut(
        GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(trigger, gtk_callback_action_new(
                                      &on_shortcut, GINT_TO_POINTER(static_cast<int>(shortcut.command)), nullptr)));
  }
  return controller;
}

}  // namespace

void attach_shortcuts(GtkWindow* window, WebKitWebView* view, GtkWidget* find_bar) {
  auto* targets =
      attach_owned(G_OBJECT(window), kShortcutsKey, std::make_unique<Targets>(Targets{window, view, find_bar, {}}));
  gtk_widget_add_controller(GTK_WIDGET(window), shortcut_controller(Order::ShellFirst));
  gtk_widget_add_controller(GTK_WIDGET(window), shortcut_controller(Order::PageFirst));

  GtkEventController* scroll = gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll", G_CALLBACK(on_scroll), targets);
  gtk_widget_add_controller(GTK_WIDGET(window), scroll);
}

}  // namespace tidewell::platform
