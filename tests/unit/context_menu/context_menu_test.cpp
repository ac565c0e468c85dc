// The context menu's entries: what the web view's menu keeps and what the shell adds.

#include "context_menu/context_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::context_menu {
namespace {

// Carries a query, so the expected entries show that the address is copied whole, week number
// included.
const std::string kPage = "https://calendar.example.com/calendar?week=12";

TEST(ContextMenu, TheViewKeepsOnlyTheItemsTheRulesNameAndNoneThatOpensAWindowOrSavesAFile) {
  struct Case {
    std::string name;
    ViewItem item;
    // The answer for an enabled item. The answer for a disabled one is no in every row, so it has
    // no column.
    bool kept;
  };
  // The table is written by hand and the loop cannot notice a missing row, so a new ViewItem needs
  // one added here.
  const Case cases[] = {
      {"open link navigates away from the calendar", ViewItem::OpenLink, false},
      {"a new window is the browser in disguise", ViewItem::OpenLinkInNewWindow, false},
      {"a link's file the service did not offer", ViewItem::DownloadLink, false},
      {"replaced by Copy Link", ViewItem::CopyLink, false},
      {"an image window", ViewItem::OpenImageInNewWindow, false},
      {"an image's file", ViewItem::DownloadImage, false},
      {"a frame window", ViewItem::OpenFrameInNewWindow, false},
      {"a media window", ViewItem::OpenMediaInNewWindow, false},
      {"a media file", ViewItem::DownloadMedia, false},
      {"the inspector", ViewItem::InspectElement, false},
      {"back", ViewItem::Back, true},
      {"forward", ViewItem::Forward, true},
      {"reload", ViewItem::Reload, true},
      {"stop", ViewItem::Stop, true},
      {"undo", ViewItem::Undo, true},
      {"redo", ViewItem::Redo, true},
      {"cut", ViewItem::Cut, true},
      {"copy", ViewItem::Copy, true},
      {"paste", ViewItem::Paste, true},
      {"paste as plain text", ViewItem::PasteAsPlainText, true},
      {"delete", ViewItem::Delete, true},
      {"select all", ViewItem::SelectAll, true},
      {"spelling", ViewItem::Spelling, true},
      {"input methods and emoji", ViewItem::TextInput, true},
      {"rich text formatting", ViewItem::Formatting, true},
      {"copy the image", ViewItem::CopyImage, true},
      {"media controls", ViewItem::MediaControl, true},
      {"an item the rules do not name, a later engine's", ViewItem::Other, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keeps(c.item, true), c.kept) << c.name;
    // Greyed out, an item does nothing: Back on the first page, Stop with nothing loading.
    EXPECT_FALSE(keeps(c.item, false)) << c.name;
  }
}

TEST(ContextMenu, Entries) {
  struct Case {
    std::string name;
    // Given in order: the link under the pointer if any, the page's address, whether the spot can
    // be edited and whether text is selected. Rows that stop after the address leave both flags at
    // their defaults.
    Target target;
    // Goes beside the items the view keeps, which already include Cut, Copy and Paste, so those
    // three do not appear in this list.
    std::vector<Entry> added;
    // Carries the editing entries itself, ahead of the page's address. A selection alone gives
    // Copy, an empty field gives Paste, and a field with a selection gives all three.
    std::vector<Entry> keyboard;
  };
  // The third field is the text to copy or the address to open; the editing entries below leave it
  // empty.
  const Entry page_address{Action::CopyText, "Copy Page Address", kPage};
  const std::string link = "https://tides.example.org/about";
  const Entry open_link{Action::OpenInBrowser, "Open Link in Browser", link};
  const Entry copy_link{Action::CopyText, "Copy Link", link};
  const Entry cut{Action::Cut, "Cut", {}};
  const Entry copy{Action::Copy, "Copy", {}};
  const Entry paste{Action::Paste, "Paste", {}};
  // Link and page are judged separately: on the error page the page's own address is dropped while
  // a link there still gets both of its entries. A mailto link loses only the browser entry.
  const Case cases[] = {
      {"the page alone", {std::nullopt, kPage}, {page_address}, {page_address}},
      {"a web link", {link, kPage}, {open_link, copy_link, page_address}, {open_link, copy_link, page_address}},
      {"a mail link is copied, not opened in a browser",
       {"mailto:crew@example.org", kPage},
       {{Action::CopyText, "Copy Link", "mailto:crew@example.org"}, page_address},
       {{Action::CopyText, "Copy Link", "mailto:crew@example.org"}, page_address}},
      {"selected text", {std::nullopt, kPage, false, true}, {page_address}, {copy, page_address}},
      {"an empty text field", {std::nullopt, kPage, true, false}, {page_address}, {paste, page_address}},
      {"a text field with a selection",
       {std::nullopt, kPage, true, true},
       {page_address},
       {cut, copy, paste, page_address}},
      {"the error page has no address to share", {std::nullopt, "tidewell-error://page/"}, {}, {}},
      {"a link on the error page", {link, "tidewell-error://page/"}, {open_link, copy_link}, {open_link, copy_link}},
      {"no page yet", {std::nullopt, ""}, {}, {}},
  };
  for (const Case& c : cases) {
    // The two lists differ in just three rows, those with an editable spot or a selection;
    // elsewhere they must be equal.
    EXPECT_EQ(added_entries(c.target), c.added) << c.name;
    EXPECT_EQ(keyboard_entries(c.target), c.keyboard) << c.name;
  }
}

TEST(ContextMenu, ShareablePageAddress) {
  EXPECT_EQ(shareable_page_address(kPage), kPage);
  // URL schemes ignore case, so the error page must be recognised in capitals as well.
  EXPECT_EQ(shareable_page_address("TIDEWELL-ERROR://page/"), std::nullopt);
  // No address gives no value, not an empty string that would become an entry copying nothing.
  EXPECT_EQ(shareable_page_address(""), std::nullopt);
}

}  // namespace
}  // namespace tidewell::context_menu
