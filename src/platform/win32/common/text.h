#pragma once
// The Windows API speaks UTF-16; the rest of the shell speaks UTF-8.

#include <windows.h>

#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform::win32 {

// UTF-8 to UTF-16; invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// The message `code` has in `module`'s message table (the system's own with none), without the
// line break it ends in; empty when there is none.
std::string message_text(DWORD code, HMODULE module = nullptr);

// The system's text for an error code (GetLastError, a registry call's result), with the code:
// "Access is denied. (5)".
std::string error_text(DWORD code);

// `what` and the text of GetLastError(), read at once.
Error last_error(std::string_view what);

// `what` and the text of an error code.
Error error(std::string_view what, DWORD code);

}  // namespace tidewell::platform::win32
