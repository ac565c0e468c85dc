#include "context_menu/context_menu.h"

#include "recovery/error_page.h"
#include "url/url.h"

namespace tidewell::context_menu {
namespace {

// Only web links go to the browser; another scheme's link (mailto:, a page's javascript:) is no
// page a browser shows.
bool is_web_link(const std::string& link) {
  const auto url = url::Url::parse(link);
  return url && (url->scheme() == "https" || url->scheme() == "http");
}

}  // namespace

bool keeps(ViewItem item, bool enabled) {
  if (!enabled) return false;
  switch (item) {
    case ViewItem::Back:
    case ViewItem::Forward:
    case ViewItem::Reload:
    case ViewItem::Stop:
    case ViewItem::Undo:
    case ViewItem::Redo:
    case ViewItem::Cut:
    case ViewItem::Copy:
    case ViewItem::Paste:
    case ViewItem::PasteAsPlainText:
    case ViewItem::Delete:
    case ViewItem::SelectAll:
    case ViewItem::Spelling:
    case ViewItem::TextInput:
    case ViewItem::Formatting:
    case ViewItem::CopyImage:
    case ViewItem::MediaControl: return true;
    case ViewItem::OpenLink:
    case ViewItem::OpenLinkInNewWindow:
    case ViewItem::DownloadLink:
    case ViewItem::CopyLink:
    case ViewItem::OpenImageInNewWindow:
    case ViewItem::DownloadImage:
    case ViewItem::OpenFrameInNewWindow:
    case ViewItem::OpenMediaInNewWindow:
    case ViewItem::DownloadMedia:
    case ViewItem::InspectElement:
    case ViewItem::Other: return false;
  }
  return false;
}

std::optional<std::string> shareable_page_address(std::string_view page_url) {
  if (page_url.empty() || recovery::is_error_page_address(page_url)) return std::nullopt;
  return std::string(page_url);
}

std::vector<Entry> added_entries(const Target& target) {
  std::vector<Entry> entries;
  if (target.link) {
    if (is_web_link(*target.link)) entries.push_back({Action::OpenInBrowser, "Open Link in Browser", *target.link});
    entries.push_back({Action::CopyText, "Copy Link", *target.link});
  }
  if (const auto address = shareable_page_address(target.page_url)) {
    entries.push_back({Action::CopyText, "Copy Page Address", *address});
  }
  return entries;
}

std::vector<Entry> keyboard_entries(const Target& target) {
  std::vector<Entry> entries;
  // Cut and Copy only with a selection: without one they would do nothing.
  if (target.editable && target.selection) entries.push_back({Action::Cut, "Cut", {}});
  if (target.selection) entries.push_back({Action::Copy, "Copy", {}});
  if (target.editable) entries.push_back({Action::Paste, "Paste", {}});
  for (Entry& entry : added_entries(target)) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace tidewell::context_menu
