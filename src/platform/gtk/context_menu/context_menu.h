#pragma once
// The page's context menu: the web view's own menu trimmed and completed (context_menu/ in the
// core decides what it holds), and the same entries from the keyboard (Menu, Shift+F10) at the
// focused element.

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tidewell::platform {

// Trims the web view's pointer menu and adds the shell's entries to it; installs the entries'
// actions on the view. Once per view.
void attach_context_menu(WebKitWebView* view);

// Opens the menu for the page's focused element, next to it. The page is offered the menu first, as
// a browser offers it: a contextmenu event at the element that the page may cancel, and then no
// menu opens.
void open_context_menu_from_keyboard(WebKitWebView* view);

}  // namespace tidewell::platform
