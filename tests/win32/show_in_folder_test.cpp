// Showing a saved download in Explorer, as the system's shell does it: the file's folder opens
// with the file selected, or, when the shell cannot find the file, the folder opens as any folder
// does. Wine's shell32 answers SHOpenFolderAndSelectItems by starting its explorer.exe on the
// folder, without selecting anything; the tests close every folder window they opened.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>

#include "platform/downloads/download_files.h"
#include "win32/common/text.h"
#include "win32/downloads/select_in_folder.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using win32::testing::class_of;
using win32::testing::pump_messages_until;
using win32::testing::TemporaryFolder;

// Explorer's folder windows: CabinetWClass on Windows, ExplorerWClass on Wine.
std::set<HWND> folder_windows() {
  std::set<HWND> found;
  EnumWindows(
      [](HWND window, LPARAM list) -> BOOL {
        const std::wstring name = class_of(window);
        if (name == L"CabinetWClass" || name == L"ExplorerWClass")
          reinterpret_cast<std::set<HWND>*>(list)->insert(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// Waits for a folder window that was not there `before`, closes it and waits until it is gone;
// true when one came.
bool close_new_folder_window(const std::set<HWND>& before) {
  HWND opened = nullptr;
  const bool came = pump_messages_until(
      [&] {
        for (HWND window : folder_windows()) {
          if (!before.contains(window)) opened = window;
        }
        return opened != nullptr;
      },
      std::chrono::seconds(20));
  if (!came) return false;
  PostMessageW(opened, WM_CLOSE, 0, 0);
  pump_messages_until([&] { return !IsWindow(opened); }, std::chrono::seconds(20));
  return true;
}

TEST(ShowInFolder, TheFilesFolderOpensWithTheShellsOwnCall) {
  TemporaryFolder folder;
  const std::string path = folder.utf8() + "\\report.pdf";
  ASSERT_EQ(claim_new_file(path).value(), downloads::PathClaim::Claimed);
  const std::set<HWND> before = folder_windows();
  const Status shown = win32::select_in_folder(path);
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_TRUE(close_new_folder_window(before));
}

TEST(ShowInFolder, FallsBackToTheFolderAndReportsWhenThatFailsToo) {
  struct Case {
    const char* name;
    std::string file;    // below the test's folder
    std::string folder;  // below the test's folder
    bool shown;
    bool window;  // a folder window opened
  };
  const Case cases[] = {
      {"a file the shell finds", "report.pdf", "", true, true},
      {"the file is gone: its folder opens", "gone.pdf", "", true, true},
      {"the folder is gone too", "missing\\gone.pdf", "missing", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string shown_folder = c.folder.empty() ? folder.utf8() : folder.utf8() + "\\" + c.folder;
    if (c.file == "report.pdf") {
      ASSERT_EQ(claim_new_file(folder.utf8() + "\\report.pdf").value(), downloads::PathClaim::Claimed);
    }
    const std::set<HWND> before = folder_windows();
    std::optional<Status> outcome;
    show_in_file_manager(folder.utf8() + "\\" + c.file, shown_folder, [&](Status s) { outcome = std::move(s); });
    ASSERT_TRUE(outcome.has_value()) << "done is called before the call returns";
    EXPECT_EQ(static_cast<bool>(*outcome), c.shown) << (*outcome ? "" : outcome->error());
    if (c.window) {
      EXPECT_TRUE(close_new_folder_window(before));
    } else {
      EXPECT_EQ(folder_windows(), before);
    }
  }
}

TEST(ShowInFolder, TheShellDoesNotFindAFileThatIsGone) {
  TemporaryFolder folder;
  const Status shown = win32::select_in_folder(folder.utf8() + "\\gone.pdf");
  ASSERT_FALSE(shown);
  EXPECT_NE(shown.error().find("does not find"), std::string::npos) << shown.error();
}

}  // namespace
}  // namespace tidewell::platform
