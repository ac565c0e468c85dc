// tidewell.exe itself, as Windows (here Wine) runs and reads it: without the WebView2 runtime it
// tells the user what is missing in a message box, found and closed here through the Win32 API,
// and ends with status 101 having registered and started nothing; and its resources (icon,
// version, manifest) as the system's own resource and version APIs read them.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using namespace std::chrono_literals;

std::wstring exe_path() { return testing::test_binary_folder() + to_wide(TIDEWELL_EXE_FROM_TESTS); }

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring text_of(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

struct Found {
  DWORD process;
  HWND box = nullptr;
  bool main_window_visible = false;
};

// The process's top-level windows: its message box (the dialog class), and whether its main
// window is showing.
void find_windows(Found& found) {
  found.box = nullptr;
  found.main_window_visible = false;
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* into = reinterpret_cast<Found*>(data);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != into->process) return TRUE;
        const std::wstring name = class_of(window);
        if (name == L"#32770" && IsWindowVisible(window)) into->box = window;
        if (name == L"tidewell.MainWindow" && IsWindowVisible(window)) into->main_window_visible = true;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
}

// The message box's text: its static control that is not the icon.
std::wstring box_text(HWND box) {
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        const std::wstring child_text = text_of(child);
        if (class_of(child) == L"Static" && child_text.size() > 20) *reinterpret_cast<std::wstring*>(data) = child_text;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

std::string read_all(HANDLE pipe) {
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

bool registry_key_exists(HKEY root, const wchar_t* key) {
  UniqueRegistryKey opened;
  return RegOpenKeyExW(root, key, 0, KEY_READ, opened.out()) == ERROR_SUCCESS;
}

TEST(TidewellExe, WithoutTheRuntimeItSaysWhatIsMissingAndEndsWith101) {
  // This prefix has no WebView2 runtime: the real loader looks for one and finds none.
  ASSERT_FALSE(registry_key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\tidewell"));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueKernelHandle read_end, write_end;
  ASSERT_TRUE(CreatePipe(read_end.out(), write_end.out(), &inherit, 0));
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION started{};
  std::wstring command_line = L"\"" + exe_path() + L"\"";
  ASSERT_TRUE(
      CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
      << to_utf8(command_line) << ": " << GetLastError();
  const UniqueKernelHandle process(started.hProcess);
  CloseHandle(started.hThread);
  write_end.reset();
  // The log is read while the program runs, so a full pipe never holds it up; the reader is
  // joined and the program ended on every path out of the test.
  std::string log;
  std::jthread reader([&log, pipe = read_end.get()] { log = read_all(pipe); });
  struct EndChild {
    HANDLE process;
    ~EndChild() {
      if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 1);
    }
  } end_child{process.get()};

  Found found{started.dwProcessId};
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
    find_windows(found);
    if (found.box != nullptr) break;
    std::this_thread::sleep_for(100ms);
  }
  if (found.box == nullptr) {
    DWORD early = 0;
    GetExitCodeProcess(process.get(), &early);
    TerminateProcess(process.get(), 1);
    reader.join();
    FAIL() << "no message box appeared; the program's status: " << early << "; its output:\n" << log;
  }
  EXPECT_EQ(text_of(found.box), L"Tidewell");
  const std::string text = to_utf8(box_text(found.box));
  EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
  EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos) << text;
  EXPECT_NE(text.find("0x80070002"), std::string::npos) << text;
  // The box stands alone: the window it would have opened never shows.
  EXPECT_FALSE(found.main_window_visible);
  // Still waiting for the user.
  EXPECT_EQ(WaitForSingleObject(process.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT));

  PostMessageW(found.box, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(process.get(), &status);
  EXPECT_EQ(status, 101u);
  reader.join();
  EXPECT_NE(log.find("could not start the web view runtime"), std::string::npos) << log;
  EXPECT_NE(log.find("failed to set up the Tidewell desktop shell"), std::string::npos) << log;
  // Nothing was registered, and the stream was never started (its start waits for the view).
  EXPECT_FALSE(registry_key_exists(HKEY_CURRENT_USER, L"Software\\Classes\\tidewell"));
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
