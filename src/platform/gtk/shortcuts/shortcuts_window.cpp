#include "gtk/shortcuts/shortcuts_window.h"

#include <string>

#include "gtk/common/gobject_ptr.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

std::string escaped(const char* text) {
  GCharPtr out(g_markup_escape_text(text, -1));
  return out.get();
}

// GtkShortcutsWindow is filled from a builder description: GTK 4.8 has no calls to add sections.
std::string describe(std::span<const ShortcutRow> rows) {
  std::string xml =
      "<interface><object class=\"GtkShortcutsWindow\" id=\"window\"><property name=\"modal\">true</property>"
      "<child><object class=\"GtkShortcutsSection\"><property name=\"section-name\">shortcuts</property>"
      "<property name=\"max-height\">12</property>";
  std::string group;
  for (const ShortcutRow& row : rows) {
    if (group != row.group) {
      if (!group.empty()) xml += "</object></child>";
      group = row.group;
      xml +=
          "<child><object class=\"GtkShortcutsGroup\"><property name=\"title\">" + escaped(row.group) + "</property>";
    }
    xml += "<child><object class=\"GtkShortcutsShortcut\"><property name=\"title\">" + escaped(row.title) +
           "</property><property name=\"accelerator\">" + escaped(row.accelerators) + "</property></object></child>";
  }
  if (!group.empty()) xml += "</object></child>";
  xml += "</object></child></object></interface>";
  return xml;
}

}  // namespace

void show_shortcuts_window(GtkWindow* parent, std::span<const ShortcutRow> rows) {
  const std::string xml = describe(rows);
  auto builder = adopt(gtk_builder_new());
  GErrorPtr error;
  const gboolean built =
      gtk_builder_add_from_string(builder.get(), xml.c_str(), static_cast<gssize>(xml.size()), out(error));
  if (!built) {
    log::warn("could not build the shortcuts window", {{"error", error_text(error.get())}});
    return;
  }
  // The builder holds the only reference to a toplevel it made; GTK keeps a shown window alive
  // until it is closed, so the reference can go with the builder.
  GtkWindow* window = GTK_WINDOW(gtk_builder_get_object(builder.get(), "window"));
  // The title the header bar shows, also for the desktop's window list.
  gtk_window_set_title(window, "Shortcuts");
  gtk_window_set_transient_for(window, parent);
  gtk_window_present(window);
}

}  // namespace tidewell::platform
