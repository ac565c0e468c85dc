#pragma once
// The web view's own context menu on WebView2, kept to the core's item rules: ContextMenuRequested
// hands the menu's items over before it opens, and every item the rules do not keep is removed.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "context_menu/context_menu.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// The core's kind of a runtime item, by the item's name. The runtime names an item by its
// English label in lower camel case ("openLinkInNewWindow", "saveLinkAs"): those the rules name
// are listed; any other is Other, which the rules leave out.
context_menu::ViewItem view_item_of(std::wstring_view name);

// Removes, in `items` and every submenu, each item the core's rules do not keep (an item of a name
// they do not know included), a submenu left empty, and then any separator left at an end or next
// to another.
void keep_allowed_items(ICoreWebView2ContextMenuItemCollection* items);

// What the menu was opened on, as the core's target; `page_url` is the window's page.
context_menu::Target target_of(ICoreWebView2ContextMenuTarget* target, std::string page_url);

// A new item of the runtime's (a command with `label`, or a separator), or none when it cannot make one.
using MakeMenuItem =
    std::function<ComPtr<ICoreWebView2ContextMenuItem>(const std::wstring& label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND)>;
// Runs an entry the user chose, after the menu has closed.
using RunMenuEntry = std::function<void(const context_menu::Entry& entry)>;

// Adds the shell's entries for `target`: those of the link first, where the runtime's link items
// were, with a separator after them; the page's at the end, after a separator. Choosing one calls
// `run` with it.
void add_shell_entries(ICoreWebView2ContextMenuItemCollection* items, const context_menu::Target& target,
                       const MakeMenuItem& make, const RunMenuEntry& run);

}  // namespace tidewell::platform::win32
