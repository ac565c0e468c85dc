#pragma once
// The web view's own context menu on WebView2, kept to the core's item rules: ContextMenuRequested
// hands the menu's items over before it opens, and the items the rules leave out are removed.

#include <string_view>

#include "context_menu/context_menu.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// The core's kind of a runtime item, by the item's name. The runtime names an item by its
// English label in lower camel case ("openLinkInNewWindow", "saveLinkAs"): the few the rules tell
// apart are listed; any other is Other.
context_menu::ViewItem view_item_of(std::wstring_view name);

// Removes, in `items` and every submenu, each item the core's rules do not keep, and then any
// separator left at an end or next to another.
void keep_allowed_items(ICoreWebView2ContextMenuItemCollection* items);

}  // namespace tidewell::platform::win32
