// The Downloads known folder and the claim of a name in it, on the real file system.

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/downloads/download_files.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using win32::testing::set_registry_text;
using win32::testing::TemporaryFolder;
using win32::testing::test_classes_root;
using win32::testing::unique_name;

// Where the user's shell folders point, by known folder id: Explorer writes here when the user
// moves the Downloads folder, and SHGetKnownFolderPath reads it.
constexpr wchar_t kUserShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr wchar_t kDownloadsId[] = L"{374DE290-123F-4565-9164-39C4925E467B}";

TEST(DownloadsFolder, IsTheDownloadsKnownFolder) {
  Result<std::string> folder = user_downloads_directory();
  ASSERT_TRUE(folder) << folder.error();
  const std::wstring wide = win32::to_wide(folder.value());
  // An absolute path to a folder that is there.
  ASSERT_GE(wide.size(), 3u);
  EXPECT_EQ(wide.substr(1, 2), L":\\");
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The user moved the Downloads folder: the known folder follows, which the profile's own
// "Downloads" would not.
TEST(DownloadsFolder, FollowsTheUsersChoiceOfPlace) {
  TemporaryFolder moved;
  win32::UniqueRegistryKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUserShellFolders, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.out()),
            ERROR_SUCCESS);
  // The value as it was, to put back.
  DWORD type = 0;
  DWORD bytes = 0;
  const bool had_value = RegQueryValueExW(key.get(), kDownloadsId, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS;
  std::wstring before(bytes / sizeof(wchar_t) + 1, L'\0');
  if (had_value) {
    ASSERT_EQ(RegQueryValueExW(key.get(), kDownloadsId, nullptr, &type, reinterpret_cast<BYTE*>(before.data()), &bytes),
              ERROR_SUCCESS);
  }
  const std::wstring& target = moved.path();
  ASSERT_EQ(RegSetValueExW(key.get(), kDownloadsId, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                           static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);

  Result<std::string> folder = user_downloads_directory();

  if (had_value) {
    EXPECT_EQ(RegSetValueExW(key.get(), kDownloadsId, 0, type, reinterpret_cast<const BYTE*>(before.data()), bytes),
              ERROR_SUCCESS);
  } else {
    EXPECT_EQ(RegDeleteValueW(key.get(), kDownloadsId), ERROR_SUCCESS);
  }
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder.value(), moved.utf8());
}

TEST(ClaimNewFile, TakesOnlyAPathWithNothingThere) {
  TemporaryFolder folder;
  const std::string base = folder.utf8() + "\\";
  ASSERT_TRUE(CreateDirectoryW(win32::to_wide(base + "a folder").c_str(), nullptr));
  {
    const win32::UniqueFileHandle file(CreateFileW(win32::to_wide(base + "on disk.pdf").c_str(), GENERIC_WRITE, 0,
                                                   nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
  }
  struct Case {
    std::string name;
    std::string path;
    downloads::PathClaim expected;
  };
  const Case cases[] = {
      {"nothing there", base + "report.pdf", downloads::PathClaim::Claimed},
      {"a file is there", base + "on disk.pdf", downloads::PathClaim::Taken},
      {"the same file in another letter case", base + "ON DISK.PDF", downloads::PathClaim::Taken},
      {"a folder is there", base + "a folder", downloads::PathClaim::Taken},
      {"a name beyond the BMP", base + "\xf0\x9f\x93\x85.ics", downloads::PathClaim::Claimed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<downloads::PathClaim> claimed = claim_new_file(c.path);
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_EQ(claimed.value(), c.expected);
    // The claim left an empty placeholder under exactly that name.
    if (c.expected == downloads::PathClaim::Claimed) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      ASSERT_TRUE(GetFileAttributesExW(win32::to_wide(c.path).c_str(), GetFileExInfoStandard, &data));
      EXPECT_EQ(data.nFileSizeLow, 0u);
      EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      // A second claim finds it.
      EXPECT_EQ(claim_new_file(c.path).value(), downloads::PathClaim::Taken);
    }
  }
}

TEST(ClaimNewFile, AMissingFolderIsAnErrorNotATakenName) {
  TemporaryFolder folder;
  Result<downloads::PathClaim> claimed = claim_new_file(folder.utf8() + "\\missing\\report.pdf");
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().find("(3)"), std::string::npos) << claimed.error();  // ERROR_PATH_NOT_FOUND
}

TEST(RemoveDownloadFile, RemovesAndNothingThereIsNoError) {
  TemporaryFolder folder;
  const std::string path = folder.utf8() + "\\partial.pdf";
  ASSERT_EQ(claim_new_file(path).value(), downloads::PathClaim::Claimed);
  EXPECT_TRUE(remove_download_file(path));
  EXPECT_EQ(GetFileAttributesW(win32::to_wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(remove_download_file(path));
  EXPECT_TRUE(remove_download_file(folder.utf8() + "\\missing\\partial.pdf"));
}

// The type comes from the classes registry's "Content Type" for the extension, as Windows picks
// the opening program by the extension alone; a file type of the test's own is registered for it.
TEST(DownloadTypes, AreTheTypeTheSystemGivesTheExtension) {
  const std::wstring extension = L"." + win32::to_wide(unique_name("tidewelltype"));
  const win32::testing::ClassesRoot classes = test_classes_root();
  const std::wstring key = classes.prefix + extension;
  ASSERT_TRUE(set_registry_text(classes.root, key, L"Content Type", L"text/calendar"));
  struct Case {
    std::string name;
    std::string path;
    std::string expected;
  };
  const std::string registered = win32::to_utf8(extension);
  std::string upper = registered;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  const Case cases[] = {
      {"a registered type", "C:\\Downloads\\invite" + registered, "text/calendar"},
      {"its extension in capitals", "C:\\Downloads\\INVITE" + upper, "text/calendar"},
      {"the last extension counts", "C:\\Downloads\\invite" + registered + ".unknown-type", ""},
      {"an extension nothing registered", "C:\\Downloads\\data." + unique_name("nothing"), ""},
      {"no extension", "C:\\Downloads\\README", ""},
      {"a dot in the folder only", "C:\\Downloads" + registered + "\\README", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DownloadTypes types = download_types(c.path);
    EXPECT_EQ(types.by_name, c.expected);
    EXPECT_EQ(types.of_file, c.expected);
  }
  RegDeleteTreeW(classes.root, key.c_str());
}

}  // namespace
}  // namespace tidewell::platform
