#pragma once
// The find bar above the page: what is typed is searched with WebKit's find controller, matches
// are highlighted and counted; Enter and Shift+Enter go to the next and previous match, Esc
// closes the bar and gives the page back the keyboard.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tidewell::platform {

// A hidden find bar for `view`; the caller packs it above the view.
GtkWidget* make_find_bar(WebKitWebView* view);

// Shows the bar (or, when it shows already, selects its text) and puts the keyboard in it.
void open_find_bar(GtkWidget* find_bar);

}  // namespace tidewell::platform
