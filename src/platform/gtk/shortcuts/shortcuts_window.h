#pragma once
// The window that lists the shortcuts (Ctrl+?), as GNOME applications have.

#include <gtk/gtk.h>

#include <span>

namespace tidewell::platform {

struct ShortcutRow {
  const char* group;         // rows of one group are listed together, in order
  const char* title;         // what the shortcut does
  const char* accelerators;  // GTK accelerators separated by spaces, as GtkShortcutsShortcut takes them
};

// Opens the list, above `parent`; it closes with Esc or its close button.
void show_shortcuts_window(GtkWindow* parent, std::span<const ShortcutRow> rows);

}  // namespace tidewell::platform
