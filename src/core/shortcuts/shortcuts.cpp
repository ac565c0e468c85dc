/*
 * One constant table drives both the key lookup and the displayed list. command_for searches it
 * for a trigger, while listed copies out the rows to show, using acts to leave out what has no
 * effect in the given build. Row order counts twice: it is the display order, and in a lookup the
 * first matching row wins. The lookup looks at neither the build nor the row's Order, so a command
 * it returns may still be one for which acts is false.
 */
#include "shortcuts/shortcuts.h"

#include <array>

namespace tidewell::shortcuts {
namespace {

// Ctrl+plus is typed with Shift on most layouts; Ctrl+= is the same key unshifted, as browsers
// accept it too. Ctrl+L selects the address bar in a browser, from where it is copied to share a
// page: without an address bar the shell copies the address at once.
constexpr std::array kTable{
    Shortcut{Command::Reload, Order::ShellFirst, "F5|<Control>r", "Page", "Reload", "F5 <Control>r"},
    Shortcut{Command::ReloadBypassingCache, Order::ShellFirst, "<Control><Shift>r|<Shift>F5|<Control>F5", "Page",
             "Reload, bypassing the cache", "<Control><Shift>r <Shift>F5"},
    Shortcut{Command::Back, Order::ShellFirst, "<Alt>Left|Back", "Page", "Back", "<Alt>Left"},
    Shortcut{Command::Forward, Order::ShellFirst, "<Alt>Right|Forward", "Page", "Forward", "<Alt>Right"},
    Shortcut{Command::Find, Order::PageFirst, "<Control>f", "Page", "Find in the page", "<Control>f"},
    Shortcut{Command::Print, Order::PageFirst, "<Control>p", "Page", "Print", "<Control>p"},
    Shortcut{Command::CopyPageAddress, Order::ShellFirst, "<Control>l", "Page", "Copy the page's address",
             "<Control>l"},
    Shortcut{Command::ContextMenu, Order::ShellFirst, "Menu|<Shift>F10", "Page", "Menu of the focused element",
             "Menu <Shift>F10"},
    Shortcut{Command::CaretBrowsing, Order::ShellFirst, "F7", "Page", "Caret browsing on or off", "F7"},
    Shortcut{Command::ZoomIn, Order::ShellFirst, "<Control>plus|<Control>equal|<Control>KP_Add", "Zoom", "Zoom in",
             "<Control>plus"},
    Shortcut{Command::ZoomOut, Order::ShellFirst, "<Control>minus|<Control>KP_Subtract", "Zoom", "Zoom out",
             "<Control>minus"},
    Shortcut{Command::ZoomReset, Order::ShellFirst, "<Control>0|<Control>KP_0", "Zoom", "Normal size", "<Control>0"},
    Shortcut{Command::FullScreen, Order::ShellFirst, "F11", "Window", "Full screen on or off", "F11"},
    Shortcut{Command::LeaveFullScreen, Order::PageFirst, "Escape", "Window", "Leave full screen", "Escape"},
    Shortcut{Command::Close, Order::ShellFirst, "<Control>w|<Control>q", "Window", "Close the window and quit",
             "<Control>w <Control>q"},
    Shortcut{Command::ShowShortcuts, Order::PageFirst, "<Control>question", "Window", "Keyboard shortcuts",
             "<Control>question"},
    Shortcut{Command::Inspector, Order::ShellFirst, "<Control><Shift>i|<Control><Shift>d", "Window", "Inspector",
             "<Control><Shift>i"},
};

}  // namespace

// The span views static storage, so it stays valid for the life of the program.
std::span<const Shortcut> table() { return kTable; }

std::optional<Command> command_for(std::string_view trigger) {
  // Each row's alternatives are cut off at '|' and compared whole and case-sensitively:
  // "F5|<Control>r" is tried as "F5", then as "<Control>r". A modifier order or spelling that
  // differs from the table finds nothing.
  for (const Shortcut& shortcut : kTable) {
    std::string_view rest = shortcut.triggers;
    while (!rest.empty()) {
      const auto bar = rest.find('|');
      if (rest.substr(0, bar) == trigger) return shortcut.command;
      // The last alternative has no bar after it; emptying `rest` ends the loop, since npos + 1
      // would wrap to 0 and read the same text again.
      rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    }
  }
  return std::nullopt;
}

bool acts(Command command, Build build) { return command != Command::Inspector || build == Build::Developer; }

std::vector<Shortcut> listed(Build build) {
  std::vector<Shortcut> rows;
  for (const Shortcut& shortcut : kTable) {
    // The rows are copies, but their string views still point at the table's literals, so they
    // need no owner.
    if (!shortcut.group.empty() && acts(shortcut.command, build)) rows.push_back(shortcut);
  }
  return rows;
}

}  // namespace tidewell::shortcuts
