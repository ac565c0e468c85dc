// The "\\?\" form of a path, and files whose whole path is past MAX_PATH on the real file system.

#include "win32/common/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/downloads/download_files.h"
#include "platform/window_state/state_file.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/downloads/mark_of_the_web.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

TEST(LongPath, TheFormTheFileSystemTakesAsItStands) {
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring expected;
  };
  const Case cases[] = {
      {"a drive path", L"C:\\Users\\ada\\Downloads\\report.pdf", L"\\\\?\\C:\\Users\\ada\\Downloads\\report.pdf"},
      {"a drive's root", L"C:\\", L"\\\\?\\C:\\"},
      {"a lower-case drive letter", L"d:\\a", L"\\\\?\\d:\\a"},
      {"forward slashes", L"C:/Users/ada/Downloads/report.pdf", L"\\\\?\\C:\\Users\\ada\\Downloads\\report.pdf"},
      {"doubled and trailing separators", L"C:\\Users\\\\ada\\/Downloads\\", L"\\\\?\\C:\\Users\\ada\\Downloads"},
      {"dot and dot-dot components", L"C:\\Users\\.\\ada\\x\\..\\Downloads", L"\\\\?\\C:\\Users\\ada\\Downloads"},
      {"dot-dot stops at the drive", L"C:\\..\\..\\Windows", L"\\\\?\\C:\\Windows"},
      {"dots inside a name stay", L"C:\\a\\..b\\c..\\report.tar.gz", L"\\\\?\\C:\\a\\..b\\c..\\report.tar.gz"},
      {"a UNC path", L"\\\\server\\share\\Downloads\\report.pdf", L"\\\\?\\UNC\\server\\share\\Downloads\\report.pdf"},
      {"a UNC path with forward slashes", L"//server/share/a", L"\\\\?\\UNC\\server\\share\\a"},
      {"dot-dot stops at the share", L"\\\\server\\share\\..\\..\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {"a share's root", L"\\\\server\\share", L"\\\\?\\UNC\\server\\share\\"},
      {"already in the form", L"\\\\?\\C:\\a/b", L"\\\\?\\C:\\a/b"},
      {"already a UNC long path", L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\a"},
      {"a device path", L"\\\\.\\pipe\\tidewell", L"\\\\.\\pipe\\tidewell"},
      {"relative", L"Downloads\\report.pdf", L"Downloads\\report.pdf"},
      {"rooted on the current drive", L"\\Users\\ada", L"\\Users\\ada"},
      {"relative to a drive's current folder", L"C:report.pdf", L"C:report.pdf"},
      {"a server without a share", L"\\\\server", L"\\\\server"},
      {"empty", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(long_path(c.path), c.expected);
  }
}

// A folder chain whose path is `length` or more UTF-16 units long under `base`.
std::wstring deep_folder(const std::wstring& base, std::size_t length) {
  std::wstring folder = base;
  for (wchar_t letter = L'a'; folder.size() < length; ++letter) {
    folder += L"\\" + std::wstring(60, letter);
    EXPECT_TRUE(CreateDirectoryW(long_path(folder).c_str(), nullptr)) << GetLastError();
  }
  return folder;
}

void remove_deep_folder(const std::wstring& base, std::wstring folder) {
  while (folder.size() > base.size()) {
    RemoveDirectoryW(long_path(folder).c_str());
    folder.resize(folder.find_last_of(L'\\'));
  }
}

// Windows refuses these paths without the "\\?\" form unless long paths are on for the machine;
// Wine takes them either way, so under Wine this shows the form works, not that it is needed.
TEST(LongPath, ADownloadFileOverThreeHundredUnitsIsWrittenReadRenamedAndRemoved) {
  testing::TemporaryFolder base;
  const std::wstring folder = deep_folder(base.path(), 300);
  const std::string path = to_utf8(folder) + "\\report.pdf";
  ASSERT_GT(to_wide(path).size(), 300u);

  // Created by the claim of its name, as a download's placeholder is.
  Result<downloads::PathClaim> claimed = claim_new_file(path);
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_EQ(claimed.value(), downloads::PathClaim::Claimed);
  EXPECT_EQ(claim_new_file(path).value(), downloads::PathClaim::Taken);
  {
    const UniqueFileHandle file(CreateFileW(long_path(to_wide(path)).c_str(), GENERIC_WRITE, 0, nullptr,
                                            TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file) << GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "%PDF-1.7", 8, &written, nullptr));
  }
  EXPECT_EQ(testing::read_file(long_path(to_wide(path))), "%PDF-1.7");
  const std::string renamed = to_utf8(folder) + "\\report (1).pdf";
  ASSERT_TRUE(MoveFileExW(long_path(to_wide(path)).c_str(), long_path(to_wide(renamed)).c_str(), 0)) << GetLastError();
  EXPECT_EQ(testing::read_file(long_path(to_wide(renamed))), "%PDF-1.7");
  // Its mark of the web reaches the file at that length: written on NTFS, refused for the file
  // system (not for the path) on Wine.
  const Status marked = write_mark_of_the_web(renamed, "[ZoneTransfer]\r\nZoneId=3\r\n");
  if (!marked) {
    EXPECT_NE(marked.error().find("keeps no alternate streams"), std::string::npos) << marked.error();
  }
  EXPECT_TRUE(remove_download_file(renamed));
  EXPECT_EQ(GetFileAttributesW(long_path(to_wide(renamed)).c_str()), INVALID_FILE_ATTRIBUTES);
  // Removing what is gone is no error, at that length too.
  EXPECT_TRUE(remove_download_file(renamed));

  // The state file there: its folders made, its temporary renamed over it.
  const std::string state = to_utf8(folder) + "\\more\\window-state";
  ASSERT_TRUE(write_state_file(state, "width=1200\n"));
  ASSERT_TRUE(write_state_file(state, "width=1300\n"));
  Result<std::optional<std::string>> read = read_state_file(state, 1024);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value(), "width=1300\n");
  DeleteFileW(long_path(to_wide(state)).c_str());
  RemoveDirectoryW(long_path(folder + L"\\more").c_str());
  remove_deep_folder(base.path(), folder);
}

}  // namespace
}  // namespace tidewell::platform::win32
