/*
 * Prunes a WebView2 context menu in place before it is shown. Each item's name is mapped to one of
 * the core's kinds, and context_menu::keeps decides from that kind and the enabled state whether
 * the item stays; submenus of kept items go through the same function. Separators are skipped in
 * that pass and tidied in a second one, since only then is it known what still stands between
 * them.
 */
#include "win32/context_menu/context_menu.h"

#include <array>
#include <utility>
#include <vector>

namespace tidewell::platform::win32 {
namespace {

using context_menu::ViewItem;

// Names are compared exactly, including case. Two of them share DownloadLink, so the rules treat
// both alike.
constexpr std::array<std::pair<std::wstring_view, ViewItem>, 10> kItems{{
    {L"openLinkInNewWindow", ViewItem::OpenLinkInNewWindow},
    {L"saveLinkAs", ViewItem::DownloadLink},
    {L"copyLinkLocation", ViewItem::CopyLink},
    {L"openImageInNewWindow", ViewItem::OpenImageInNewWindow},
    {L"saveImageAs", ViewItem::DownloadImage},
    {L"openFrameInNewWindow", ViewItem::OpenFrameInNewWindow},
    {L"openMediaInNewWindow", ViewItem::OpenMediaInNewWindow},
    {L"saveMediaAs", ViewItem::DownloadMedia},
    {L"inspectElement", ViewItem::InspectElement},
    // "Save as" saves the page itself, which the service never offers as a file.
    {L"saveAs", ViewItem::DownloadLink},
}};

// An item whose kind cannot be read counts as an ordinary one.
bool is_separator(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  return SUCCEEDED(item->get_Kind(&kind)) && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
}

ComPtr<ICoreWebView2ContextMenuItem> item_at(ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
  ComPtr<ICoreWebView2ContextMenuItem> item;
  if (FAILED(items->GetValueAtIndex(index, item.out()))) item.reset();
  return item;
}

// A failed count reads as 0, so the loops over the collection end instead of running on.
UINT32 count_of(ICoreWebView2ContextMenuItemCollection* items) {
  UINT32 count = 0;
  if (FAILED(items->get_Count(&count))) return 0;
  return count;
}

}  // namespace

ViewItem view_item_of(std::wstring_view name) {
  for (const auto& [known, item] : kItems) {
    if (known == name) return item;
  }
  return ViewItem::Other;
}

void keep_allowed_items(ICoreWebView2ContextMenuItemCollection* items) {
  // Runs from the end because a removal shifts the later items down, and those have been visited
  // already. The test comes before the decrement: a count of 3 visits 2, 1, 0, and a count of 0
  // visits nothing, without the unsigned index wrapping.
  for (UINT32 index = count_of(items); index-- > 0;) {
    const auto item = item_at(items, index);
    if (!item) continue;
    CoTaskString name;
    BOOL enabled = TRUE;
    if (FAILED(item->get_Name(name.out())) || FAILED(item->get_IsEnabled(&enabled))) continue;
    // Separators are "enabled" whatever they separate; they are tidied below.
    if (is_separator(item.get())) continue;
    if (!context_menu::keeps(view_item_of(name.get()), enabled != FALSE)) {
      items->RemoveValueAtIndex(index);
      continue;
    }
    // Reached only for items that stay; a removed item takes its submenu with it.
    ComPtr<ICoreWebView2ContextMenuItemCollection> children;
    if (SUCCEEDED(item->get_Children(children.out())) && children) keep_allowed_items(children.get());
  }
  // No separator at either end or after another.
  bool previous_separator = true;
  // Starting as if a separator came before drops a leading one. With S for a separator, "S A S S B
  // S" becomes "A S B S" here, and the step after the loop removes the last S. The count is read
  // afresh on each pass because removals shrink it.
  for (UINT32 index = 0; index < count_of(items);) {
    const auto item = item_at(items, index);
    const bool separator = item && is_separator(item.get());
    if (separator && previous_separator) {
      items->RemoveValueAtIndex(index);
      // The index stays, since the next item has moved into this place.
      continue;
    }
    previous_separator = separator;
    ++index;
  }
  // Runs are down to a single separator by now, so one check at the end is enough; the test for 0
  // keeps `count - 1` from wrapping.
  if (const UINT32 count = count_of(items); count > 0) {
    if (const auto last = item_at(items, count - 1); last && is_separator(last.get()))
      items->RemoveValueAtIndex(count - 1);
  }
}

}  // namespace tidewell::platform::win32
