#pragma once
// The window's keyboard shortcuts as data: which command each key runs, whether the page sees the
// key first, and how the shortcuts window lists it. The toolkit layer only binds the table.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tidewell::shortcuts {

enum class Command {
  Reload,
  ReloadBypassingCache,
  Back,
  Forward,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Find,
  Print,
  Close,
  ShowShortcuts,
  FullScreen,
  // Esc while in full screen, after the page (a dialog of the page closes on it first); outside
  // full screen the key is the page's alone.
  LeaveFullScreen,
  CaretBrowsing,
  CopyPageAddress,
  ContextMenu,  // the focused element's menu, at the element
  // The toolkit's inspector. The toolkit binds Ctrl+Shift+I itself and asks the user whether to
  // open it; in a release build the shell takes the key so that nothing happens.
  Inspector,
};

// Whether the page sees the key first. Find, print and the shortcuts list are keys a web
// application may use itself (a calendar's own search): when the page handles the key (it calls
// preventDefault), the shell does nothing. The others act at once, as in a browser, where a page
// can neither keep the user from reloading nor from closing.
enum class Order { ShellFirst, PageFirst };

enum class Build { Release, Developer };

struct Shortcut {
  Command command;
  Order order;
  // GTK trigger strings, alternatives separated by '|'; the first is the one the list shows.
  std::string_view triggers;
  std::string_view group;  // as the shortcuts window lists it; empty: not listed
  std::string_view title;
  std::string_view shown;  // the accelerators the list shows, separated by spaces
};

// Every shortcut, in the order the shortcuts window lists them.
std::span<const Shortcut> table();

// The command a single GTK trigger string (such as "<Control>l") runs, if any.
std::optional<Command> command_for(std::string_view trigger);

// Whether running `command` does anything in a build of this kind. A command that does nothing is
// still bound: it keeps the key from the toolkit's own binding.
bool acts(Command command, Build build);

// The shortcuts the shortcuts window lists in a build of this kind: never one that does nothing.
std::vector<Shortcut> listed(Build build);

// Said for a moment over the page when the window enters full screen, where nothing else shows the
// way out.
inline constexpr std::string_view kFullScreenNotice = "Press F11 or Esc to leave full screen";

}  // namespace tidewell::shortcuts
