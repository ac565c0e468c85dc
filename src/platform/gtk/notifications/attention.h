#pragma once
// A window that wants the user's attention: a notification arrived while it was not focused. The
// mark goes as soon as the window is focused.

#include <gtk/gtk.h>

namespace tidewell::platform {

// Marks `window` when it is not the focused window; a focused one is left as it is. On X11 the mark
// is the window's urgency hint, which task bars and pagers show. GTK 4.8 offers no request for
// attention on Wayland (a compositor marks a window there only through an activation it is
// asked for), so nothing is marked there.
void want_attention_unless_focused(GtkWindow* window);

// Clears the mark whenever `window` becomes the focused window. Once per window.
void clear_attention_on_focus(GtkWindow* window);

}  // namespace tidewell::platform
