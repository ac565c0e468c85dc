// The start-up thread with its own stack and name, and what prepare_process changes for the
// process, in child processes since it is process-wide.

#include "platform/common/process.h"
#include "platform/common/stack_thread.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "win32/common/text.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using win32::testing::run_child;
using win32::testing::TemporaryFolder;
using win32::testing::test_binary_folder;

constexpr std::size_t kMiB = 1024 * 1024;

// Uses about `bytes` of stack below the caller, a page at a time as the system grows it.
std::size_t use_stack(std::size_t bytes) {
  volatile char frame[64 * 1024];
  frame[0] = static_cast<char>(bytes);
  frame[sizeof(frame) - 1] = 1;
  if (bytes <= sizeof(frame)) return frame[0] + frame[sizeof(frame) - 1];
  return use_stack(bytes - sizeof(frame)) + frame[sizeof(frame) - 1];
}

// The thread description, read back on the thread itself; empty where the system has none.
std::string own_thread_name() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription");
  if (found == nullptr) return {};
  const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(found));
  PWSTR name = nullptr;
  if (FAILED(get_description(GetCurrentThread(), &name))) return {};
  const std::string narrow = win32::to_utf8(name);
  LocalFree(name);
  return narrow;
}

TEST(StackThread, RunsOnAThreadOfItsOwnWithTheStackReservedAndTheName) {
  std::size_t reserved = 0;
  std::string name;
  DWORD thread = 0;
  const Status ran = run_on_thread_with_stack(8 * kMiB, "tidewell-ctx", [&] {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    reserved = high - low;
    thread = GetCurrentThreadId();
    name = own_thread_name();
    // Six MiB: more than the executable's own thread reserves (MinGW links 2 MiB), so this
    // overflows unless the reservation is the one asked for.
    use_stack(6 * kMiB);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_GE(reserved, 8 * kMiB);
  EXPECT_LT(reserved, 9 * kMiB);
  EXPECT_NE(thread, GetCurrentThreadId());
  EXPECT_EQ(name, "tidewell-ctx");
}

TEST(StackThread, FailuresComeBackAsErrors) {
  const Status threw = run_on_thread_with_stack(kMiB, "tidewell-ctx", [] { throw std::runtime_error("no context"); });
  ASSERT_FALSE(threw);
  EXPECT_NE(threw.error().find("no context"), std::string::npos) << threw.error();
  bool ran = false;
  const Status long_name = run_on_thread_with_stack(kMiB, "tidewell-context", [&] { ran = true; });
  ASSERT_FALSE(long_name);
  EXPECT_NE(long_name.error().find("longer than 15 bytes"), std::string::npos) << long_name.error();
  EXPECT_FALSE(ran);
}

// A DLL asked for by name is found beside the executable, and no longer in the current folder or
// in a folder on PATH once the process is prepared; critical errors fail instead of asking.
TEST(PrepareProcess, DllsComeOnlyFromBesideTheExecutableAndSystem32) {
  TemporaryFolder current;
  TemporaryFolder on_path;
  const std::wstring dll = test_binary_folder() + L"" TIDEWELL_TEST_DLL;
  const std::wstring in_current = L"tidewell-current-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  const std::wstring in_path = L"tidewell-path-" + std::to_wstring(GetCurrentProcessId()) + L".dll";
  ASSERT_TRUE(CopyFileW(dll.c_str(), (current.path() + L"\\" + in_current).c_str(), TRUE));
  ASSERT_TRUE(CopyFileW(dll.c_str(), (on_path.path() + L"\\" + in_path).c_str(), TRUE));
  std::wstring path(32768, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));

  struct Case {
    const char* name;
    const wchar_t* mode;
    DWORD expected;  // bit 0: beside the executable, 1: current folder, 2: PATH, 3: System32; 7: error mode
  };
  const Case cases[] = {
      {"as the system starts a program", L"plain", 0b0000'1111},
      {"prepared", L"prepared", 0b1000'1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring command = L"\"" + test_binary_folder() + L"" TIDEWELL_PROCESS_HELPER L"\" " + c.mode + L" \"" +
                                 current.path() + L"\" " TIDEWELL_TEST_DLL L" " + in_current + L" " + in_path +
                                 L" version.dll";
    const DWORD code = run_child(command, L"PATH", on_path.path() + L";" + path, std::chrono::seconds(60));
    EXPECT_EQ(code, c.expected);
  }
}

}  // namespace
}  // namespace tidewell::platform
