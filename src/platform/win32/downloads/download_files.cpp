// The Windows side of downloads: the Downloads known folder, the claim of a name in it, and
// showing a saved file in Explorer.
#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "platform/downloads/download_files.h"
#include "platform/navigation/url_opener.h"
#include "win32/common/com_apartment.h"
#include "win32/common/long_path.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/downloads/select_in_folder.h"

namespace tidewell::platform {
namespace {

// An item ID list the shell allocated (ILCreateFromPath), freed with ILFree.
struct ItemIdListTraits {
  using Handle = PIDLIST_ABSOLUTE;
  static Handle invalid() noexcept { return nullptr; }
  static void close(Handle h) noexcept { ILFree(h); }
};
using UniqueItemIdList = win32::UniqueHandle<ItemIdListTraits>;

}  // namespace

namespace win32 {

// The shell's namespace takes paths as Explorer shows them, not in the "\\?\" form; a path it
// cannot parse (a file that is gone, a path past MAX_PATH) fails here.
Status select_in_folder(const std::string& path) {
  const ComForThisCall com;
  const UniqueItemIdList item(ILCreateFromPathW(to_wide(path).c_str()));
  if (!item) return Error{"the shell does not find " + path};
  // No items with the item itself: its folder opens with it selected.
  const HRESULT shown = SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0);
  if (FAILED(shown)) return error("cannot show " + path + " in its folder", static_cast<DWORD>(shown));
  return ok();
}

}  // namespace win32

// Explorer's address bar shows a folder by its whole path, so that is how the user knows it.
std::string folder_for_display(const std::string& folder) { return folder; }

Result<std::string> user_downloads_directory() {
  wchar_t* path = nullptr;
  // The known folder follows the user's own choice of place (Explorer's Location tab, or a folder
  // redirected by policy), which the profile's "Downloads" name does not. KF_FLAG_DONT_VERIFY is
  // left out: the system checks that the folder is there.
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &path);
  // The path is the caller's to free even when the call fails.
  const win32::UniqueCoTaskMemory owned(path);
  if (FAILED(result)) return win32::error("no Downloads known folder", static_cast<DWORD>(result));
  if (path == nullptr || *path == L'\0') return Error{"the Downloads known folder is empty"};
  return win32::to_utf8(path);
}

Result<downloads::PathClaim> claim_new_file(const std::string& path) {
  // CREATE_NEW is the atomic "create only if nothing is there": an existing file, folder or link
  // makes it fail, so the placeholder can never be a file another program put there first.
  const std::wstring wide = win32::long_path(win32::to_wide(path));
  const win32::UniqueFileHandle file(
      CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) return downloads::PathClaim::Claimed;
  const DWORD code = GetLastError();
  switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return downloads::PathClaim::Taken;
    case ERROR_ACCESS_DENIED: {
      // A folder of that name answers "access denied" rather than "exists"; so does a folder the
      // user may not write to, and that is no reason to try another name.
      const DWORD attributes = GetFileAttributesW(wide.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES) return downloads::PathClaim::Taken;
      return win32::error("cannot create " + path, code);
    }
    default: return win32::error("cannot create " + path, code);
  }
}

Status remove_download_file(const std::string& path) {
  if (DeleteFileW(win32::long_path(win32::to_wide(path)).c_str())) return ok();
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ok();
  return win32::error("cannot remove " + path, code);
}

// Explorer opens the file's folder with the file selected; when the shell cannot (the file is
// gone, its path is past what the shell's namespace takes), the folder opens as any folder does.
// Done before this returns, on the calling thread.
void show_in_file_manager(const std::string& path, const std::string& folder, std::function<void(Status)> done) {
  Status shown = win32::select_in_folder(path);
  if (!shown) shown = open_path_externally(folder);
  if (done) done(shown);
}

}  // namespace tidewell::platform
