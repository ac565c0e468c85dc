// The window-state file on the real file system: where it lives, what a read answers, and that a
// write replaces the old file whole or leaves it as it was, with no temporary file behind.

#include "platform/window_state/state_file.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using win32::to_utf8;
using win32::to_wide;
using win32::testing::read_file;
using win32::testing::TemporaryFolder;
using win32::testing::write_file;

constexpr std::size_t kCap = 64;

// The names in `folder`, sorted.
std::vector<std::string> names_in(const std::wstring& folder) {
  std::vector<std::string> names;
  for (const std::wstring& name : win32::testing::folder_entries(folder)) names.push_back(to_utf8(name));
  std::sort(names.begin(), names.end());
  return names;
}

FILETIME created_at(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
  return data.ftCreationTime;
}

TEST(StateFile, LivesInTheIdentifiersFolderUnderLocalAppData) {
  PWSTR raw = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw)));
  const win32::UniqueCoTaskMemory owned(raw);
  EXPECT_EQ(state_file_path("app.tidewell.desktop", "window-state"),
            to_utf8(raw) + "\\app.tidewell.desktop\\window-state");
}

// One fixture folder; each case starts from what it sets up and ends with the folder holding
// exactly what it expects: never a temporary file.
TEST(StateFile, ReadsAndWritesOnTheRealFileSystem) {
  enum class Before { Nothing, File, LargeFile, ReadOnly, Locked };
  struct Case {
    const char* name;
    Before before;
    bool written;                     // write_state_file succeeds
    std::string text_after;           // the file's text after the write
    bool read_ok;                     // read_state_file answers a value, not an error
    std::optional<std::string> read;  // ... that value
  };
  const std::string old_text = "width=1000\n";
  const std::string new_text = "width=1200\nheight=820\n";
  const Case cases[] = {
      {"no file yet", Before::Nothing, true, new_text, true, new_text},
      {"over an existing file", Before::File, true, new_text, true, new_text},
      {"over a file larger than the cap", Before::LargeFile, true, new_text, true, new_text},
      // The user made it read-only: it stays as it is.
      {"a read-only file", Before::ReadOnly, false, old_text, true, old_text},
      // Another program holds it open without sharing: nothing is replaced or read.
      {"a file another program holds", Before::Locked, false, old_text, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder base;
    const std::wstring folder = base.path() + L"\\app.tidewell.desktop";
    const std::wstring target = folder + L"\\window-state";
    const std::string path = to_utf8(target);
    if (c.before != Before::Nothing) {
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    }
    win32::UniqueFileHandle lock;
    switch (c.before) {
      case Before::Nothing: break;
      case Before::File:
      case Before::ReadOnly:
      case Before::Locked: ASSERT_TRUE(write_file(target, old_text)); break;
      case Before::LargeFile: ASSERT_TRUE(write_file(target, std::string(kCap + 1, 'x'))); break;
    }
    if (c.before == Before::ReadOnly) {
      ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    if (c.before == Before::Locked) {
      lock.reset(CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_TRUE(lock);
    }
    if (c.before == Before::LargeFile) {
      // Larger than the cap: not a file the shell wrote, so an error rather than its text.
      Result<std::optional<std::string>> large = read_state_file(path, kCap);
      ASSERT_FALSE(large);
      EXPECT_EQ(large.error(), "larger than a state file can be");
    }
    const std::vector<std::string> names_before = names_in(folder);

    const Status written = write_state_file(path, new_text);
    EXPECT_EQ(static_cast<bool>(written), c.written) << (written ? "" : written.error());
    if (!written) {
      // What each refusal answers: access denied for the read-only file; a sharing violation for
      // the held one (Windows may also answer ERROR_UNABLE_TO_REMOVE_REPLACED, 1175).
      const std::string& error = written.error();
      if (c.before == Before::ReadOnly) {
        EXPECT_NE(error.find("(5)"), std::string::npos) << error;
      }
      if (c.before == Before::Locked) {
        EXPECT_TRUE(error.find("(32)") != std::string::npos || error.find("(1175)") != std::string::npos) << error;
      }
    }
    const Result<std::optional<std::string>> read = read_state_file(path, kCap);
    EXPECT_EQ(static_cast<bool>(read), c.read_ok) << (read ? "" : read.error());
    if (read) {
      EXPECT_EQ(read.value(), c.read);
    }
    lock.reset();
    EXPECT_EQ(read_file(target), c.text_after);
    // Only the file itself: a failed write took its temporary away again.
    const std::vector<std::string> expected_names =
        c.before == Before::Nothing ? std::vector<std::string>{"window-state"} : names_before;
    EXPECT_EQ(names_in(folder), expected_names);
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(StateFile, AMissingFileIsNoStateAndAnEmptyPathIsAnError) {
  TemporaryFolder base;
  const Result<std::optional<std::string>> missing = read_state_file(base.utf8() + "\\window-state", kCap);
  ASSERT_TRUE(missing) << missing.error();
  EXPECT_EQ(missing.value(), std::nullopt);
  const Result<std::optional<std::string>> missing_folder =
      read_state_file(base.utf8() + "\\missing\\window-state", kCap);
  ASSERT_TRUE(missing_folder) << missing_folder.error();
  EXPECT_EQ(missing_folder.value(), std::nullopt);
  // With no local application data folder the path is empty: no file lands where the shell was
  // started.
  EXPECT_FALSE(read_state_file("", kCap));
  EXPECT_FALSE(write_state_file("", "x"));
}

// ReplaceFileW keeps what belongs to the file and not to its text: the same file as far as
// Explorer and backup programs are concerned.
TEST(StateFile, AReplacedFileKeepsItsCreationTime) {
  TemporaryFolder base;
  const std::wstring target = base.path() + L"\\window-state";
  ASSERT_TRUE(write_file(target, "width=1000\n"));
  FILETIME old_time{};
  old_time.dwLowDateTime = 0x12345678;
  old_time.dwHighDateTime = 0x01d00000;  // 2014, long before this test ran
  {
    const win32::UniqueFileHandle file(
        CreateFileW(target.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    ASSERT_TRUE(SetFileTime(file.get(), &old_time, nullptr, nullptr));
  }
  const FILETIME set = created_at(target);
  if (set.dwLowDateTime != old_time.dwLowDateTime || set.dwHighDateTime != old_time.dwHighDateTime) {
    // Wine keeps no creation time of its own on a Unix file system: there is nothing to keep.
    GTEST_SKIP() << "the file system keeps no creation time that can be set";
  }
  ASSERT_TRUE(write_state_file(to_utf8(target), "width=1200\n"));
  EXPECT_EQ(read_file(target), "width=1200\n");
  const FILETIME now = created_at(target);
  EXPECT_EQ(now.dwLowDateTime, old_time.dwLowDateTime);
  EXPECT_EQ(now.dwHighDateTime, old_time.dwHighDateTime);
}

}  // namespace
}  // namespace tidewell::platform
