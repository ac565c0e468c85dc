#include "platform/window_state/state_file.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "win32/common/text.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform {
namespace {

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

// <LocalAppData>\<identifier>\<name>: the user's own, never roamed to another machine (the window's
// size belongs to this machine's monitors).
std::string state_file_path(std::string_view identifier, std::string_view name) {
  win32::UniqueCoTaskMemory folder;
  PWSTR raw = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  folder.reset(raw);
  std::string base = SUCCEEDED(found) ? win32::to_utf8(static_cast<const wchar_t*>(folder.get())) : std::string(".");
  return base.append("\\").append(identifier).append("\\").append(name);
}

Result<std::optional<std::string>> read_state_file(const std::string& path, std::size_t max_bytes) {
  win32::UniqueFileHandle file(CreateFileW(win32::to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return win32::error("cannot open " + path, code);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return win32::last_error("cannot read the size of " + path);
  if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) return Error{path + " is larger than a state file"};
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text.empty() &&
      (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size())) {
    return win32::last_error("cannot read " + path);
  }
  return std::optional<std::string>(std::move(text));
}

Status write_state_file(const std::string& path, std::string_view text) {
  const std::wstring target = win32::to_wide(path);
  const std::wstring folder = folder_of(target);
  // The folder is made under the user's own profile, which keeps it private to the user.
  if (!folder.empty()) {
    const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
      return win32::error("cannot create the folder of " + path, static_cast<DWORD>(made));
    }
  }
  const std::wstring temporary = target + L".new";
  {
    win32::UniqueFileHandle file(
        CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return win32::last_error("cannot create " + path + ".new");
    DWORD written = 0;
    if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.get())) {
      return win32::last_error("cannot write " + path + ".new");
    }
  }
  // One rename over the old file: a reader sees the old text or the new.
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const Error failed = win32::last_error("cannot replace " + path);
    DeleteFileW(temporary.c_str());
    return failed;
  }
  return ok();
}

}  // namespace tidewell::platform
