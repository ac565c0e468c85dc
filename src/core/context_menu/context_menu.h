#pragma once
// What the page's context menu offers. The web view's own menu keeps only the items named here as
// kept (editing, spelling, text input, history, media controls): every item that would open a
// window (the shell has one window and never opens another) or save a file the service did not
// offer goes, and so does any item the rules do not name, such as one a later engine adds; the
// shell adds its own link and page items. The menu opened from the keyboard (Menu, Shift+F10) is the shell's own and
// offers the same entries, at the focused element.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::context_menu {

// The web view's own items, as far as the decision needs to tell them apart.
enum class ViewItem {
  OpenLink,             // navigates the window to the link
  OpenLinkInNewWindow,  // the shell opens no window: it would hand the link to the browser unasked
  DownloadLink,
  CopyLink,  // replaced by the shell's own "Copy Link"
  OpenImageInNewWindow,
  DownloadImage,
  OpenFrameInNewWindow,
  OpenMediaInNewWindow,
  DownloadMedia,
  InspectElement,
  // The items that stay.
  Back,
  Forward,
  Reload,
  Stop,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  PasteAsPlainText,
  Delete,
  SelectAll,
  Spelling,      // a suggestion, "ignore", "learn", the spelling submenu
  TextInput,     // input methods, Unicode characters, emoji
  Formatting,    // bold, italic, underline, fonts, writing direction, alignment in rich text
  CopyImage,     // the image itself onto the clipboard
  MediaControl,  // play, pause, mute, loop, the controls, full screen
  Other,         // anything the rules do not name: left out
};

// Whether the web view's own item stays in the menu: only the kinds named as staying, and only when
// `enabled`: whether it would do anything now (the web view greys out Back on the first page, Stop
// when nothing loads): an item that does nothing is left out rather than shown greyed. Separators
// are no item: the backends tidy them once the items around them are known.
bool keeps(ViewItem item, bool enabled);

enum class Action {
  OpenInBrowser,  // the argument: the URL
  CopyText,       // the argument: the text to put on the clipboard
  Cut,
  Copy,
  Paste,
};

struct Entry {
  Action action;
  std::string label;
  std::string argument;  // empty for the editing actions

  friend bool operator==(const Entry&, const Entry&) = default;
};

// What the menu is opened on.
struct Target {
  std::optional<std::string> link;  // the link's absolute URL, when the element is (in) a link
  std::string page_url;             // the window's page
  bool editable = false;            // a text field or editable content
  bool selection = false;           // text is selected
};

// The page address a user may copy to share: the page's own, never the error page's (its address
// names no page) and never an empty one.
std::optional<std::string> shareable_page_address(std::string_view page_url);

// The shell's entries added after the web view's kept items (the pointer's menu).
std::vector<Entry> added_entries(const Target& target);

// The whole menu opened from the keyboard: the editing entries the web view's menu would have
// offered, then the shell's entries.
std::vector<Entry> keyboard_entries(const Target& target);

}  // namespace tidewell::context_menu
