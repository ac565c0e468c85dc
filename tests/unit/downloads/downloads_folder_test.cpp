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
    std::optional<std::string_view> configured;
    std::string_view home;
    DownloadsFolder expected;
  };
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
    ASSERT_TRUE(chosen.ok()) << c.name << ": " << chosen.error();
    EXPECT_EQ(chosen.value(), c.expected) << c.name;
  }
}

TEST(DownloadsFolder, NoFolderAndNoHomeIsAnError) {
  const auto chosen = choose_downloads_folder(std::nullopt, "");
  ASSERT_FALSE(chosen.ok());
  EXPECT_FALSE(chosen.error().empty());
}

}  // namespace
}  // namespace tidewell::downloads
