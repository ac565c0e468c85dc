/*
 * Wraps the Win32 calls the tests need for child processes, registry values, windows and files,
 * and reports a failed call through the return value: false, nullopt, ~0u or something empty.
 * Waiting goes through pump_messages_until, which run_child uses too, so the calling thread's
 * windows stay responsive while a child runs. TemporaryFolder gets its path from unique_name and
 * its cleanup from remove_folder_tree. Between calls only unique_name's counter is kept here, but
 * run_child changes the environment of the whole process for a moment, so other threads should not
 * read that variable or start children meanwhile.
 */
#include "win32_test_support.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "win32/common/text.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32::testing {

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string unique_name(const std::string& prefix) {
  // Atomic, so two threads never draw the same number; in process 4120 the prefix "a" gives
  // "a-4120-0", then "a-4120-1".
  static std::atomic<int> counter{0};
  return prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

std::wstring test_binary_folder() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  // Keeps the separator: "C:\t\a.exe" becomes "C:\t\". If the call failed the path is empty, npos
  // + 1 wraps to 0 and the answer is empty as well.
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

bool pump_messages_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Asked before the clock is looked at, so a condition that already holds succeeds even with a
  // zero timeout.
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Woken by a message at once; otherwise `done` is asked again every few milliseconds, since
    // what it waits for (a child's exit, a file) sends no message.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<std::int64_t>(left.count(), 10)),
                              QS_ALLINPUT);
    MSG message;
    // The queue is emptied before waiting again: the wait wakes for new input only, not for
    // messages an earlier peek has already seen and left behind.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

DWORD run_child(const std::wstring& command_line, const std::wstring& name, const std::wstring& value,
                std::chrono::milliseconds timeout) {
  // The child inherits this process's environment, which has its variable as before afterwards.
  std::optional<std::wstring> before;
  // The size counts the terminating NUL, the second call's result does not: "abc" gives 4, then 3.
  // A variable that is set but empty gives 1, and so stays distinct from one that is not set.
  if (const DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0); size > 0) {
    before.emplace(size, L'\0');
    before->resize(GetEnvironmentVariableW(name.c_str(), before->data(), size));
  }
  SetEnvironmentVariableW(name.c_str(), value.c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets a copy of its own.
  std::wstring writable = command_line;
  const BOOL started =
      CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  // Done before the result is checked, so a failed start restores the variable too; the child
  // already has its own copy. A null value deletes a variable that was not set before.
  SetEnvironmentVariableW(name.c_str(), before ? before->c_str() : nullptr);
  if (!started) return ~0u;
  const UniqueKernelHandle owned_process(process.hProcess);
  const UniqueKernelHandle owned_thread(process.hThread);
  // The child may hand over to a shell in this process, whose pipe thread posts to this thread.
  const bool ended =
      pump_messages_until([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, timeout);
  if (!ended) {
    // The 1 is the child's exit code; the caller still gets ~0u. Termination is not waited for, so
    // the child's files may stay open a little longer.
    TerminateProcess(process.hProcess, 1);
    return ~0u;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.hProcess, &code)) return ~0u;
  return code;
}

ClassesRoot test_classes_root() {
  if (running_under_wine()) return {HKEY_CLASSES_ROOT, L""};
  return {HKEY_CURRENT_USER, L"Software\\Classes\\"};
}

bool set_registry_text(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& data) {
  UniqueRegistryKey opened;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.out(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The byte count includes the terminating NUL, as REG_SZ data should: "ab" is stored as 6 bytes.
  return RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool registry_key_exists(HKEY root, const std::wstring& key) {
  UniqueRegistryKey opened;
  return RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, opened.out()) == ERROR_SUCCESS;
}

std::wstring window_text(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  // The length asked for first may exceed the real one, so the text is cut to what was copied.
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring class_of(HWND window) {
  // 256 is the longest class name the system registers.
  wchar_t name[257] = {};
  GetClassNameW(window, name, 257);
  return name;
}

std::optional<std::wstring> read_registry_text(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One character more than reported. If the value outgrows even that between the two calls, the
  // second fails and the answer is nullopt.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size now counts the NUL, which is dropped: 6 bytes are 3 characters, leaving 2. The test
  // for zero keeps the subtraction from wrapping.
  text.resize(bytes / sizeof(wchar_t) > 0 ? bytes / sizeof(wchar_t) - 1 : 0);
  return text;
}

FILETIME registry_last_write(HKEY root, const std::wstring& key) {
  UniqueRegistryKey opened;
  FILETIME written{};
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, opened.out()) == ERROR_SUCCESS) {
    RegQueryInfoKeyW(opened.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, &written);
  }
  return written;
}

std::string read_file(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::wstring& path, const std::string& text) {
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // A text of 4 GB or more is cut short by the cast, so the comparison with its full size answers
  // false.
  return file && WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::vector<std::wstring> folder_entries(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered the first entry, so it is handled before the next is
  // asked for.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

void remove_folder_tree(const std::wstring& folder) {
  // SHFileOperation wants a list ended by two NULs.
  const std::wstring from = folder + L'\0';
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // Without this a confirmation or error dialog could hold up the test run.
  operation.fFlags = FOF_NO_UI;
  SHFileOperationW(&operation);
}

bool keeps_streams(const std::wstring& path) {
  DWORD flags = 0;
  const std::wstring root = path.substr(0, 3);  // "C:\"
  return GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_NAMED_STREAMS) != 0;
}

TemporaryFolder::TemporaryFolder() {
  std::wstring temp(MAX_PATH + 1, L'\0');
  temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
  // GetTempPathW ends its answer with a backslash, so the name follows directly.
  path_ = temp + to_wide(unique_name("tidewell-test"));
  CreateDirectoryW(path_.c_str(), nullptr);
}

// Declare the folder before objects that hold its files open: they are then destroyed first and do
// not block the removal.
TemporaryFolder::~TemporaryFolder() { remove_folder_tree(path_); }

std::string TemporaryFolder::utf8() const { return to_utf8(path_); }

}  // namespace tidewell::platform::win32::testing
