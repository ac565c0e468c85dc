#pragma once
// WinHTTP's handles and error texts.

#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <string>
#include <string_view>

#include "util/result.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

// Session, connection and request handles. On an asynchronous session a request's close completes
// later, with its WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING callback: whoever owns the callback's
// context waits for that before freeing it.
struct InternetTraits {
  using Handle = HINTERNET;
  static Handle invalid() noexcept { return nullptr; }
  static void close(Handle h) noexcept { WinHttpCloseHandle(h); }
};
using UniqueInternet = UniqueHandle<InternetTraits>;

// The text of a WinHTTP error (12001 to 12190, from winhttp.dll's own messages) or of a system
// error, with the code: "A connection with the server could not be established (12029)".
std::string winhttp_error_text(DWORD code);

// `what`, a colon and the error's text.
Error winhttp_error(std::string_view what, DWORD code);

}  // namespace tidewell::platform::win32
