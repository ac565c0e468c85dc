#include "win32/notifications/winhttp_support.h"

#include "win32/common/text.h"

namespace tidewell::platform::win32 {

std::string winhttp_error_text(DWORD code) {
  // WINHTTP_ERROR_LAST in MinGW-w64's header stops short of the newest codes.
  if (code < WINHTTP_ERROR_BASE || code >= WINHTTP_ERROR_BASE + 200) return error_text(code);
  // The module is loaded already: the stream links winhttp.dll.
  const HMODULE module = GetModuleHandleW(L"winhttp.dll");
  std::string text = module != nullptr ? message_text(code, module) : std::string();
  // Its texts end with a full stop too; the log's fields have none.
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "WinHTTP error";
  return text + " (" + std::to_string(code) + ")";
}

Error winhttp_error(std::string_view what, DWORD code) {
  return Error{std::string(what) + ": " + winhttp_error_text(code)};
}

}  // namespace tidewell::platform::win32
