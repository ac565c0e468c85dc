/*
 * Converts between UTF-8 and UTF-16 and words system error codes for Error values. Each conversion
 * calls the system twice, first for the length and then to fill a string of that size, and returns
 * a single U+FFFD if either call fails. The error functions are layered, from last_error down to
 * message_text, which fetches the wording.
 */
#include "win32/common/text.h"

#include <climits>

#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  // The system takes the length as an int, so a larger size could not survive the cast below.
  if (text.size() > INT_MAX) return L"\uFFFD";
  const int length = static_cast<int>(text.size());
  // Without MB_ERR_INVALID_CHARS each invalid sequence becomes U+FFFD.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return L"\uFFFD";
  std::wstring wide(static_cast<size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), units) != units) return L"\uFFFD";
  return wide;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  if (text.size() > INT_MAX) return "\xef\xbf\xbd";
  const int length = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return "\xef\xbf\xbd";
  std::string narrow(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), bytes, nullptr, nullptr) != bytes) {
    return "\xef\xbf\xbd";
  }
  return narrow;
}

std::string message_text(DWORD code, HMODULE module) {
  wchar_t* buffer = nullptr;
  const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
  // The system allocates the buffer and writes its address through the cast argument; inserts such
  // as %1 stay as they are, since no arguments are passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const UniqueLocalMemory owned(buffer);
  std::string text = length > 0 ? to_utf8(std::wstring_view(buffer, length)) : std::string();
  // The system's texts end in a line break, which has no place in a one-line log record.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string error_text(DWORD code) {
  std::string text = message_text(code);
  // With no message for code 12345 the result is "error (12345)".
  if (text.empty()) text = "error";
  return text + " (" + std::to_string(code) + ")";
}

Error error(std::string_view what, DWORD code) { return Error{std::string(what) + ": " + error_text(code)}; }

// GetLastError runs as an argument, before the body of error makes calls that could overwrite the
// code.
Error last_error(std::string_view what) { return error(what, GetLastError()); }

}  // namespace tidewell::platform::win32
