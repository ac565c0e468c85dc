#pragma once
// The user's own clicks and key presses in the window, for the rules that let a page act only
// right after them (opening outside, printing).

#include <gtk/gtk.h>

#include <functional>

namespace tidewell::platform {

// Calls `seen` on every button press, touch or key press the window receives, before any widget
// of the window (the web view included) handles it. What a page's scripts dispatch never reaches
// GTK, so only the user's input is reported.
void attach_user_input(GtkWindow* window, std::function<void()> seen);

}  // namespace tidewell::platform
