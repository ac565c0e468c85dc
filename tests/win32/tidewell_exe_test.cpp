// tidewell.exe itself, as Windows (here Wine) runs and reads it: without the WebView2 runtime it
// tells the user what is missing in a message box, found and closed here through the Win32 API,
// and ends with status 101 having registered and started nothing; and its resources (icon,
// version, manifest) as the system's own resource and version APIs read them.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "launched_program.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using namespace std::chrono_literals;
using testing::LaunchedProgram;
using testing::message_box_text;
using testing::registry_key_exists;
using testing::window_text;

std::wstring exe_path() { return testing::test_binary_folder() + to_wide(TIDEWELL_EXE_FROM_TESTS); }

TEST(TidewellExe, WithoutTheRuntimeItSaysWhatIsMissingAndEndsWith101) {
  // This prefix has no WebView2 runtime: the real loader looks for one and finds none.
  ASSERT_FALSE(registry_key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\tidewell"));

  LaunchedProgram program(L"\"" + exe_path() + L"\"");
  ASSERT_FALSE(program.start_error()) << to_utf8(exe_path()) << ": " << *program.start_error();
  const HWND box = program.wait_for_message_box(60s);
  if (box == nullptr) {
    DWORD early = 0;
    GetExitCodeProcess(program.process(), &early);
    FAIL() << "no message box appeared; the program's status: " << early << "; its output:\n" << program.output();
  }
  EXPECT_EQ(window_text(box), L"Tidewell");
  const std::string text = to_utf8(message_box_text(box));
  EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
  EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos) << text;
  EXPECT_NE(text.find("0x80070002"), std::string::npos) << text;
  // The box stands alone: the window it would have opened never shows.
  EXPECT_FALSE(program.shows_window_of_class(L"tidewell.MainWindow"));
  // Still waiting for the user.
  EXPECT_EQ(WaitForSingleObject(program.process(), 500), static_cast<DWORD>(WAIT_TIMEOUT));

  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(program.wait(30s), std::optional<DWORD>(101));
  const std::string log = program.output();
  EXPECT_NE(log.find("could not start the web view runtime"), std::string::npos) << log;
  EXPECT_NE(log.find("failed to set up the Tidewell desktop shell"), std::string::npos) << log;
  // Nothing was registered, and the stream was never started (its start waits for the view).
  EXPECT_FALSE(registry_key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\tidewell"));
  EXPECT_FALSE(registry_key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\AppUserModelId\\app.tidewell.desktop"));
  EXPECT_EQ(log.find("notification stream"), std::string::npos) << log;
}

class Resources {
 public:
  Resources() {
    module_ = LoadLibraryExW(exe_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  ~Resources() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_ = nullptr;
};

TEST(TidewellExe, ResourcesAsWindowsReadsThem) {
  const Resources exe;
  ASSERT_NE(exe.get(), nullptr) << GetLastError();

  // The icon Explorer and the task bar show, at each size Windows asks for.
  for (const int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    HICON icon = static_cast<HICON>(LoadImageW(exe.get(), MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }

  // The version the file's properties show.
  const std::wstring path = exe_path();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>((TIDEWELL_VERSION_MAJOR << 16) | TIDEWELL_VERSION_MINOR));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TIDEWELL_VERSION_PATCH << 16));
  wchar_t* product = nullptr;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\000004b0\\ProductName",
                             reinterpret_cast<void**>(&product), &length));
  EXPECT_EQ(std::wstring(product), L"Tidewell");

  // The manifest the loader applies: per-monitor v2 DPI awareness, long paths, no execution level.
  HRSRC found = FindResourceW(exe.get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const auto* data = static_cast<const char*>(LockResource(LoadResource(exe.get(), found)));
  const std::string manifest(data, SizeofResource(exe.get(), found));
  EXPECT_NE(
      manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2<"),
      std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<"),
            std::string::npos)
      << manifest;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos);

  // A GUI program: Windows gives it no console.
  const std::string image = testing::read_file(path);
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos{};
  std::memcpy(&dos, image.data(), sizeof(dos));
  ASSERT_LT(static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64), image.size());
  IMAGE_NT_HEADERS64 headers{};
  std::memcpy(&headers, image.data() + dos.e_lfanew, sizeof(headers));
  EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace tidewell::platform::win32
