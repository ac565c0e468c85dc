#include "win32/notifications/winhttp_support.h"

#include "win32/common/text.h"

namespace tidewell::platform::win32 {

std::string winhttp_error_text(DWORD code) {
  // WINHTTP_ERROR_LAST in MinGW-w64's header stops short of the newest codes.
  if (code < WINHTTP_ERROR_BASE || code >= WINHTTP_ERROR_BASE + 200) return error_text(code);
  wchar_t* buffer = nullptr;
  // The module is loaded already: the stream links winhttp.dll.
  const HMODULE module = GetModuleHandleW(L"winhttp.dll");
  const DWORD length =
      module == nullptr
          ? 0
          : FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           module, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
                           0, nullptr);
  const UniqueLocalMemory owned(buffer);
  std::string text = length > 0 ? to_utf8(std::wstring_view(buffer, length)) : "WinHTTP error";
  // The system's texts end with a full stop and a line break; the log's fields have neither.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text + " (" + std::to_string(code) + ")";
}

Error winhttp_error(std::string_view what, DWORD code) {
  return Error{std::string(what) + ": " + winhttp_error_text(code)};
}

}  // namespace tidewell::platform::win32
