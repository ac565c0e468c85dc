/*
 * Filters a web view's context menu in place and adds the shell's own entries to it. Item names
 * are mapped to the core's kinds, the core decides which kinds stay, and submenus are handled by
 * recursion. Entries for the menu's target are then inserted at the top or the end, each with a
 * handler that runs it. Both passes finish by tidying separators, since removing and inserting
 * items can leave stray ones.
 */
#include "win32/context_menu/context_menu.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tidewell::platform::win32 {
namespace {

using context_menu::ViewItem;

// The runtime's item names as it documents them. Only those listed as kinds that stay are kept;
// the rest, and every name not listed here (a later runtime's "share", "webCapture", "print" or
// one nobody has seen yet), are left out.
constexpr std::array<std::pair<std::wstring_view, ViewItem>, 32> kItems{{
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
    {L"back", ViewItem::Back},
    {L"forward", ViewItem::Forward},
    {L"reload", ViewItem::Reload},
    {L"undo", ViewItem::Undo},
    {L"redo", ViewItem::Redo},
    {L"cut", ViewItem::Cut},
    {L"copy", ViewItem::Copy},
    {L"paste", ViewItem::Paste},
    {L"pasteAndMatchStyle", ViewItem::PasteAsPlainText},
    {L"selectAll", ViewItem::SelectAll},
    {L"spellCheck", ViewItem::Spelling},
    {L"emoji", ViewItem::TextInput},
    {L"bold", ViewItem::Formatting},
    {L"italic", ViewItem::Formatting},
    {L"underline", ViewItem::Formatting},
    {L"alignLeft", ViewItem::Formatting},
    {L"alignCenter", ViewItem::Formatting},
    {L"alignRight", ViewItem::Formatting},
    {L"writingDirection", ViewItem::Formatting},
    {L"copyImage", ViewItem::CopyImage},
    {L"loop", ViewItem::MediaControl},
    {L"showAllControls", ViewItem::MediaControl},
}};

bool is_separator(ICoreWebView2ContextMenuItem* item) {
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  return SUCCEEDED(item->get_Kind(&kind)) && kind == COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
}

ComPtr<ICoreWebView2ContextMenuItem> item_at(ICoreWebView2ContextMenuItemCollection* items, UINT32 index) {
  ComPtr<ICoreWebView2ContextMenuItem> item;
  // A failed call yields null, so callers have one thing to test.
  if (FAILED(items->GetValueAtIndex(index, item.out()))) item.reset();
  return item;
}

UINT32 count_of(ICoreWebView2ContextMenuItemCollection* items) {
  UINT32 count = 0;
  // Counting a failed call as empty makes the loops over the collection end.
  if (FAILED(items->get_Count(&count))) return 0;
  return count;
}

// For example, separator, A, separator, separator, B, separator becomes A, separator, B: the loop
// drops the first and the doubled one, and the check after it drops the last.
void tidy_separators(ICoreWebView2ContextMenuItemCollection* items) {
  // No separator at either end or after another.
  bool previous_separator = true;
  // The count is read again on each pass because removals shrink the collection.
  for (UINT32 index = 0; index < count_of(items);) {
    const auto item = item_at(items, index);
    const bool separator = item && is_separator(item.get());
    if (separator && previous_separator) {
      items->RemoveValueAtIndex(index);
      // The next item has moved into this index, so the index stays as it is.
      continue;
    }
    previous_separator = separator;
    ++index;
  }
  // The loop has left no two separators in a row, so at most one can remain at the end.
  if (const UINT32 count = count_of(items); count > 0) {
    if (const auto last = item_at(items, count - 1); last && is_separator(last.get()))
      items->RemoveValueAtIndex(count - 1);
  }
}

// Takes the getter as a member pointer so that one function serves each flag; a failed call reads
// as false.
bool read_flag(ICoreWebView2ContextMenuTarget* target,
               HRESULT (STDMETHODCALLTYPE ICoreWebView2ContextMenuTarget::*getter)(BOOL*)) {
  BOOL value = FALSE;
  return SUCCEEDED((target->*getter)(&value)) && value != FALSE;
}

}  // namespace

// The match is exact, case included; a name missing from the table becomes Other.
ViewItem view_item_of(std::wstring_view name) {
  for (const auto& [known, item] : kItems) {
    if (known == name) return item;
  }
  return ViewItem::Other;
}

void keep_allowed_items(ICoreWebView2ContextMenuItemCollection* items) {
  // Runs from the end so that a removal shifts only items already visited. With 3 items the
  // indexes are 2, 1, 0; with none the test fails before the body runs.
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
    ComPtr<ICoreWebView2ContextMenuItemCollection> children;
    if (SUCCEEDED(item->get_Children(children.out())) && children) {
      // The recursion also tidies the submenu's separators, so one left with nothing but
      // separators counts as empty below.
      keep_allowed_items(children.get());
      // A submenu the rules left nothing in would open onto nothing.
      if (count_of(children.get()) == 0) items->RemoveValueAtIndex(index);
    }
  }
  tidy_separators(items);
}

context_menu::Target target_of(ICoreWebView2ContextMenuTarget* target, std::string page_url) {
  context_menu::Target result;
  if (read_flag(target, &ICoreWebView2ContextMenuTarget::get_HasLinkUri)) {
    std::string link = read_string(target, &ICoreWebView2ContextMenuTarget::get_LinkUri);
    // An empty address is treated as no link, so the link stays unset.
    if (!link.empty()) result.link = std::move(link);
  }
  result.page_url = std::move(page_url);
  result.editable = read_flag(target, &ICoreWebView2ContextMenuTarget::get_IsEditable);
  result.selection = read_flag(target, &ICoreWebView2ContextMenuTarget::get_HasSelection);
  return result;
}

// With link entries L1 and L2, a page entry P and a menu holding just Copy, the result is L1, L2,
// separator, Copy, separator, P.
void add_shell_entries(ICoreWebView2ContextMenuItemCollection* items, const context_menu::Target& target,
                       const MakeMenuItem& make, const RunMenuEntry& run) {
  // The link's entries go where the runtime's link items were, at the top.
  UINT32 at_top = 0;
  const auto insert = [&](const std::wstring& label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                          bool top) -> ComPtr<ICoreWebView2ContextMenuItem> {
    ComPtr<ICoreWebView2ContextMenuItem> item = make(label, kind);
    // The end position is counted at each insertion, since earlier ones have moved it. An item
    // that could not be made or inserted comes back as null.
    if (!item || FAILED(items->InsertValueAtIndex(top ? at_top : count_of(items), item.get()))) return {};
    // Moving the position on keeps link entries in their given order; inserting each at 0 would
    // reverse them.
    if (top) ++at_top;
    return item;
  };
  for (const context_menu::Entry& entry : context_menu::added_entries(target)) {
    const bool of_link = target.link && entry.argument == *target.link;
    // The separator goes in before its entry because both are appended at the end.
    if (!of_link) insert(L"", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, false);
    const auto item = insert(to_wide(entry.label), COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND, of_link);
    if (!item) continue;
    // The handler goes with the item, which the runtime releases with the menu.
    EventRegistrationToken token{};
    // The handler copies the callback and the entry, because it runs after this function has
    // returned and its references may be gone.
    item->add_CustomItemSelected(make_handler<ICoreWebView2CustomItemSelectedEventHandler>(
                                     IID_ICoreWebView2CustomItemSelectedEventHandler, "a context menu entry",
                                     [run, entry](ICoreWebView2ContextMenuItem*, IUnknown*) {
                                       run(entry);
                                       return S_OK;
                                     })
                                     .get(),
                                 &token);
  }
  // at_top now stands just past the last link entry, so the separator falls between those entries
  // and the rest.
  if (at_top > 0) insert(L"", COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR, true);
  // Needed when the menu was empty or an entry could not be added, which leaves a separator at an
  // end or beside another.
  tidy_separators(items);
}

}  // namespace tidewell::platform::win32
