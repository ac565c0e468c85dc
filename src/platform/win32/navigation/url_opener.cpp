// Opening links and files with the handler the user chose for them.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "platform/navigation/url_opener.h"
#include "win32/common/com_apartment.h"
#include "win32/common/text.h"

namespace tidewell::platform {
namespace {

// No verb: the shell runs the default verb of the type (usually "open"), which is what the user
// set up for it; no UI: a failure comes back as an error code instead of a message box.
Status shell_execute(const std::wstring& target, std::string_view shown) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // SEE_MASK_NOASYNC: the call may come from a thread that returns at once, and the shell's own
  // threads must be done with the request by then.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = nullptr;
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  // ShellExecuteEx may hand the request to a shell extension, which needs COM on the calling thread.
  const win32::ComForThisCall com;
  if (ShellExecuteExW(&info)) return ok();
  const DWORD code = GetLastError();
  return win32::error("cannot open " + std::string(shown), code);
}

}  // namespace

Status open_uri_externally(std::string_view uri) { return shell_execute(win32::to_wide(uri), uri); }

Status open_path_externally(const std::string& path) { return shell_execute(win32::to_wide(path), path); }

}  // namespace tidewell::platform
