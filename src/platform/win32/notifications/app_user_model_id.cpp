/*
 * Gives the process its application user model ID through the shell's API and, as a separate step,
 * writes the per-user registry values that describe that ID to the toast platform. Neither step
 * performs or checks the other, so callers pass the same ID to both.
 */
#include "win32/notifications/app_user_model_id.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shobjidl.h>

#include "notifications/toasts.h"
#include "win32/common/com_ptr.h"
#include "win32/common/text.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

Status use_app_user_model_id(std::string_view app_user_model_id) {
  const HRESULT set = SetCurrentProcessExplicitAppUserModelID(to_wide(app_user_model_id).c_str());
  if (FAILED(set)) return Error{hresult_text("cannot set the application user model ID", set)};
  return ok();
}

Result<std::string> current_app_user_model_id() {
  // The shell allocates this string and leaves the caller to free it, so it needs an owner on
  // every return path.
  CoTaskString id;
  const HRESULT read = GetCurrentProcessExplicitAppUserModelID(id.out());
  if (FAILED(read)) return Error{hresult_text("cannot read the application user model ID", read)};
  return to_utf8(id.get());
}

Result<Registration> register_app_user_model_id(std::string_view app_user_model_id, std::string_view display_name,
                                                std::string_view icon_path) {
  return write_user_values(notifications::windows_toast_registration(app_user_model_id, display_name, icon_path));
}

std::string toast_icon_path(std::string_view executable_path) {
  const std::size_t slash = executable_path.find_last_of("\\/");
  // Keeps the separator: C:\Apps\tidewell.exe has its last one at 7, so eight characters stay and
  // the result is C:\Apps\tidewell.png. With no separator the bare file name is returned.
  const std::string_view folder =
      slash == std::string_view::npos ? std::string_view{} : executable_path.substr(0, slash + 1);
  return std::string(folder) + std::string(kToastIconFileName);
}

}  // namespace tidewell::platform::win32
