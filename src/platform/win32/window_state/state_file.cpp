#include "platform/window_state/state_file.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include "win32/common/long_path.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/common/whole_file.h"

namespace tidewell::platform {
namespace {

// Both separators count: "C:\a\b.json" gives "C:\a". A bare file name gives an empty string, and
// the writer then makes no folder.
std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Every missing folder of `folder` (a "\\?\" path), outermost first. SHCreateDirectoryEx would
// do it in one call, but takes no path past MAX_PATH.
Status create_folders(const std::wstring& folder, const std::string& shown) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ok();
    return Error{"cannot create the folder of " + shown + ": a file is in its place"};
  }
  const std::wstring parent = folder_of(folder);
  // The parent of "\\?\C:\a" is "\\?\C:", a drive's root, which is there when the drive is.
  if (parent.size() > 7) {
    if (Status made = create_folders(parent, shown); !made) return made;
  }
  if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return ok();
  return win32::last_error("cannot create the folder of " + shown);
}

// A name beside the target that no other process writes to at the same time: another shell that
// runs alone (its single-shell lock failed) saves its window too, and a temporary both wrote would
// mix their texts. A crash leaves it behind; the same process id reuses it.
std::wstring temporary_for(const std::wstring& target) {
  return target + L"." + std::to_wstring(GetCurrentProcessId()) + L".tmp";
}

// `temporary` takes `target`'s place. ReplaceFileW keeps what belongs to the file rather than to
// its text (its access list, its creation time, its other streams) and fails without touching the
// old file when the target is read-only (access denied) or another program holds it without
// sharing its deletion (a sharing violation). The old file passes through a backup name of ours,
// removed at the end: without one the system picks a name of its own (Wine leaves that file
// behind when the replacement fails). With no file there yet it answers "not found", and a rename
// that replaces and flushes does the job.
Status put_in_place(const std::wstring& temporary, const std::wstring& target, const std::string& shown) {
  const std::wstring backup = target + L"." + std::to_wstring(GetCurrentProcessId()) + L".old";
  if (ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(),
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    DeleteFileW(backup.c_str());
    return ok();
  }
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return win32::last_error("cannot replace " + shown);
      }
      return ok();
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2:
      // The old file is under the backup name already and the new one could not take its place:
      // the old one goes back.
      MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      return win32::error("cannot replace " + shown, code);
    default:
      // ERROR_UNABLE_TO_MOVE_REPLACEMENT included: with a backup name both files keep theirs.
      return win32::error("cannot replace " + shown, code);
  }
}

}  // namespace

// <LocalAppData>\<identifier>\<name>: the user's own, never roamed to another machine (the window's
// size belongs to this machine's monitors).
std::string state_file_path(std::string_view identifier, std::string_view name) {
  PWSTR raw = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  // The path is the caller's to free even when the call fails.
  const win32::UniqueCoTaskMemory folder(raw);
  // No relative path in its place, which would put the file wherever the shell was started.
  if (FAILED(found) || raw == nullptr || *raw == L'\0') return {};
  return win32::to_utf8(raw).append("\\").append(identifier).append("\\").append(name);
}

Result<std::optional<std::string>> read_state_file(const std::string& path, std::size_t max_bytes) {
  if (path.empty()) return Error{"no local application data folder"};
  win32::UniqueFileHandle file(CreateFileW(win32::long_path(win32::to_wide(path)).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return win32::error("cannot open " + path, code);
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return win32::last_error("cannot read the size of " + path);
  if (static_cast<unsigned long long>(size.QuadPart) > max_bytes) return Error{"larger than a state file can be"};
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text.empty() &&
      (!ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &read, nullptr) || read != text.size())) {
    return win32::last_error("cannot read " + path);
  }
  return std::optional<std::string>(std::move(text));
}

Status write_state_file(const std::string& path, std::string_view text) {
  if (path.empty()) return Error{"no local application data folder"};
  const std::wstring target = win32::long_path(win32::to_wide(path));
  // The folder is made under the user's own profile, whose access list it inherits: the user's
  // alone (and the system's and administrators').
  if (Status made = create_folders(folder_of(target), path); !made) return made;
  const std::wstring temporary = temporary_for(target);
  // On the disk before it takes the old file's place, so a power cut after the rename cannot leave
  // the name pointing at a file whose data never arrived.
  Status done = win32::write_whole_file(temporary, text, win32::Durability::OnDisk, "a new file for " + path);
  if (done) done = put_in_place(temporary, target, path);
  // Whatever failed, the old file is as it was; the new one goes.
  if (!done) DeleteFileW(temporary.c_str());
  return done;
}

}  // namespace tidewell::platform
