// The shortcut table: which key runs which command, and what the shortcuts window lists.

#include "shortcuts/shortcuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tidewell::shortcuts {
namespace {

// Splits a row's triggers at each bar, in order: "F5|<Control>r" gives "F5" and "<Control>r", and
// an empty text gives nothing. The views point into the shortcut's own text, so they must not be
// used after that text is gone.
std::vector<std::string_view> triggers_of(const Shortcut& shortcut) {
  std::vector<std::string_view> out;
  std::string_view rest = shortcut.triggers;
  while (!rest.empty()) {
    const auto bar = rest.find('|');
    out.push_back(rest.substr(0, bar));
    // Without a bar, find returns npos and the substr above has already taken the whole rest, so
    // an empty view ends the loop. The case needs its own branch because npos + 1 wraps to 0, and
    // substr(0) would return the same text for ever.
    rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
  }
  return out;
}

TEST(Shortcuts, KeysRunTheirCommands) {
  struct Case {
    std::string name;
    std::string_view trigger;
    // Holds nullopt when the trigger runs no command.
    std::optional<Command> command;
  };
  const Case cases[] = {
      {"F5 reloads", "F5", Command::Reload},
      {"Ctrl+Shift+R bypasses the cache", "<Control><Shift>r", Command::ReloadBypassingCache},
      {"the mouse's back button", "Back", Command::Back},
      {"Ctrl+= zooms in as Ctrl+plus does", "<Control>equal", Command::ZoomIn},
      {"keypad zero resets the zoom", "<Control>KP_0", Command::ZoomReset},
      {"F11 toggles full screen", "F11", Command::FullScreen},
      {"F7 toggles caret browsing", "F7", Command::CaretBrowsing},
      {"Ctrl+L copies the page's address", "<Control>l", Command::CopyPageAddress},
      {"Ctrl+Shift+I is the inspector's", "<Control><Shift>i", Command::Inspector},
      {"Ctrl+Shift+D is the inspector's too", "<Control><Shift>d", Command::Inspector},
      {"Ctrl+Q closes", "<Control>q", Command::Close},
      {"the Menu key opens the focused element's menu", "Menu", Command::ContextMenu},
      {"so does Shift+F10", "<Shift>F10", Command::ContextMenu},
      {"an unbound key", "<Control>t", std::nullopt},
      {"no partial match of a trigger", "<Control>", std::nullopt},
  };
  // command_for compares whole triggers: "<Control>" begins many of the bound ones and still has
  // to give nullopt.
  for (const Case& c : cases) EXPECT_EQ(command_for(c.trigger), c.command) << c.name;
}

TEST(Shortcuts, EachCommandOnceAndEachKeyForOneCommand) {
  std::set<Command> commands;
  std::map<std::string_view, Command> keys;
  for (const Shortcut& shortcut : table()) {
    // insert returns false in second when the command is already in the set, which is how a
    // repeated row shows.
    EXPECT_TRUE(commands.insert(shortcut.command).second) << shortcut.title << " appears twice";
    for (std::string_view trigger : triggers_of(shortcut)) {
      // A doubled bar, as in "F5||F6", yields an empty trigger between the two keys.
      EXPECT_FALSE(trigger.empty()) << shortcut.title;
      // emplace keeps the first command for a key and reports false for a later one, even when
      // both rows name the same command.
      EXPECT_TRUE(keys.emplace(trigger, shortcut.command).second) << trigger << " is bound twice";
    }
  }
  // Every command of the enumeration has its row.
  EXPECT_EQ(commands.size(), static_cast<std::size_t>(Command::Inspector) + 1);
}

TEST(Shortcuts, WhoSeesTheKeyFirst) {
  struct Case {
    std::string name;
    Command command;
    Order order;
  };
  const Case cases[] = {
      {"a page may use Ctrl+F for its own search", Command::Find, Order::PageFirst},
      {"a page may print its own way", Command::Print, Order::PageFirst},
      {"a page can't keep the user from reloading", Command::Reload, Order::ShellFirst},
      {"nor from leaving full screen", Command::FullScreen, Order::ShellFirst},
      {"nor from copying the address", Command::CopyPageAddress, Order::ShellFirst},
      {"nor sees the inspector's key", Command::Inspector, Order::ShellFirst},
      // The shell sends the page the contextmenu event itself, which the page may cancel.
      {"the menu key reaches no hidden field", Command::ContextMenu, Order::ShellFirst},
  };
  for (const Case& c : cases) {
    // begin and end come from separate calls, so table() has to give the same container each time
    // and not a fresh copy.
    const auto row = std::find_if(table().begin(), table().end(),
                                  [&](const Shortcut& shortcut) { return shortcut.command == c.command; });
    // Fatal, because the next line dereferences the iterator and end() must not be dereferenced.
    ASSERT_NE(row, table().end()) << c.name;
    EXPECT_EQ(row->order, c.order) << c.name;
  }
}

TEST(Shortcuts, TheInspectorDoesNothingInReleaseBuilds) {
  struct Case {
    std::string name;
    Command command;
    Build build;
    bool acts;
  };
  const Case cases[] = {
      {"release: the inspector's key is swallowed", Command::Inspector, Build::Release, false},
      {"developer: it opens the inspector", Command::Inspector, Build::Developer, true},
      {"release: full screen works", Command::FullScreen, Build::Release, true},
      {"release: caret browsing works", Command::CaretBrowsing, Build::Release, true},
  };
  for (const Case& c : cases) EXPECT_EQ(acts(c.command, c.build), c.acts) << c.name;
}

TEST(Shortcuts, TheListShowsOnlyWhatActs) {
  for (const Build build : {Build::Release, Build::Developer}) {
    const auto rows = listed(build);
    for (const Shortcut& row : rows) {
      EXPECT_TRUE(acts(row.command, build)) << row.title;
      EXPECT_FALSE(row.group.empty()) << row.title;
      EXPECT_FALSE(row.shown.empty()) << row.title;
    }
    // Compared with the build in both directions: a release list with the inspector fails, and so
    // does a developer list without it.
    const bool lists_inspector =
        std::any_of(rows.begin(), rows.end(), [](const Shortcut& row) { return row.command == Command::Inspector; });
    EXPECT_EQ(lists_inspector, build == Build::Developer);
    // Rows of one group stay together, as the window shows groups.
    std::set<std::string_view> closed;
    // Starts empty, which differs from the group of a proper first row, so that row opens the
    // first group.
    std::string_view group;
    for (const Shortcut& row : rows) {
      if (row.group == group) continue;
      // A group counts as closed once another begins. For rows in groups A, A, B, A, the third row
      // puts A into the set and the fourth finds it there and fails.
      EXPECT_FALSE(closed.count(row.group)) << row.group << " is split";
      closed.insert(group);
      group = row.group;
    }
  }
}

}  // namespace
}  // namespace tidewell::shortcuts
