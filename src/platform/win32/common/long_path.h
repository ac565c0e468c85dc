#pragma once
// Paths past MAX_PATH (260 UTF-16 units). The Win32 file functions refuse a longer path unless the
// program declares itself long-path aware and the machine has long paths turned on (a policy most
// machines leave off), so the backend hands them the "\\?\" form, which every file function takes
// up to 32,767 units on every Windows 10. The manifest's longPathAware covers what the backend does
// not call itself where the machine allows it.

#include <string>

namespace tidewell::platform::win32 {

// `path` in the "\\?\" form: "C:\a" becomes "\\?\C:\a" and "\\server\share\a" becomes
// "\\?\UNC\server\share\a". That form is passed to the file system as it stands, so what the
// system would otherwise normalise is done here: "/" becomes "\", and empty, "." and ".."
// components are resolved ("..", never above the drive or the share); a trailing "\" goes.
// Trailing dots and spaces of a name are kept, which the system would drop: the names the shell
// makes have none (downloads::download_file_name drops them). A path already in that form
// or a device path ("\\.\") comes back as it is, as does a path that is not absolute (relative,
// "\a" on the current drive, "C:a"), which has no "\\?\" form.
std::wstring long_path(std::wstring path);

}  // namespace tidewell::platform::win32
