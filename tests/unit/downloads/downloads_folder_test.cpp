// The folder downloads go to, and the fallback when the desktop configures none.

#include "downloads/downloads_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace tidewell::downloads {
namespace {

TEST(DownloadsFolder, ConfiguredOrTheHomeFoldersDownloads) {
  struct Case {
    std::string name;
    // Not configured and configured as empty are different inputs with the same result, the
    // fallback.
    std::optional<std::string_view> configured;
    std::string_view home;
    // The folder, and whether it is the fallback under the home folder rather than the configured
    // one.
    DownloadsFolder expected;
  };
  // A setting equal to the home folder counts as none, with or without a trailing slash. Joining
  // must not double the slash either: a home of / gives /Downloads.
  const Case cases[] = {
      {"the configured folder", "/home/ada/Téléchargements", "/home/ada", {"/home/ada/Téléchargements", false}},
      {"a configured folder outside the home", "/srv/downloads", "/home/ada", {"/srv/downloads", false}},
      {"none configured", std::nullopt, "/home/ada", {"/home/ada/Downloads", true}},
      {"configured as the home folder", "/home/ada", "/home/ada", {"/home/ada/Downloads", true}},
      {"configured as the home folder with a slash", "/home/ada/", "/home/ada", {"/home/ada/Downloads", true}},
      {"configured empty", "", "/home/ada", {"/home/ada/Downloads", true}},
      {"a home with a trailing slash", std::nullopt, "/home/ada/", {"/home/ada/Downloads", true}},
      {"the root as home", std::nullopt, "/", {"/Downloads", true}},
  };
  for (const Case& c : cases) {
    const auto chosen = choose_downloads_folder(c.configured, c.home);
    // Stops the test at an error, since the next line needs a value.
    ASSERT_TRUE(chosen.ok()) << c.name << ": " << chosen.error();
    EXPECT_EQ(chosen.value(), c.expected) << c.name;
  }
}

TEST(DownloadsFolder, NoFolderAndNoHomeIsAnError) {
  // An empty home leaves nothing to put Downloads under, so the result must be an error and not a
  // path made from the empty string.
  const auto chosen = choose_downloads_folder(std::nullopt, "");
  ASSERT_FALSE(chosen.ok());
  // Only the presence of a message is pinned, so its wording can change freely.
  EXPECT_FALSE(chosen.error().empty());
}

TEST(DownloadsFolder, NotificationsNameTheFolderAsAFileManagerShowsIt) {
  const struct {
    std::string name, folder, home, shown;
  } cases[] = {
      {"inside the home folder", "/home/ada/Downloads/Tidewell demo", "/home/ada", "Downloads/Tidewell demo"},
      {"a home given with a slash", "/home/ada/Downloads", "/home/ada/", "Downloads"},
      {"the home folder itself", "/home/ada", "/home/ada", "Home"},
      {"a folder that only starts like the home", "/home/adam/Downloads", "/home/ada", "Downloads"},
      {"elsewhere", "/srv/shared/Tidewell files", "/home/ada", "Tidewell files"},
      {"elsewhere, with a slash", "/srv/shared/Downloads/", "/home/ada", "Downloads"},
      {"no home folder", "/tmp/Downloads", "", "Downloads"},
      {"a home of /", "/Downloads", "/", "Downloads"},
      {"the root", "/", "/home/ada", "File System"},
  };
  // Inside the home folder the path is shown relative to it, elsewhere only the last name is. The
  // match has to end at a slash: /home/adam/Downloads begins with /home/ada, and a bare prefix
  // test would leave "m/Downloads". The home folder itself and the root have no such name left, so
  // they get fixed labels.
  for (const auto& c : cases) EXPECT_EQ(folder_as_shown(c.folder, c.home), c.shown) << c.name;
}

}  // namespace
}  // namespace tidewell::downloads
