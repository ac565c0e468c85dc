// prepare_process's DLL search and error mode, in a process of their own (both are process-wide).
// Usage: win32_process_helper plain|prepared <current folder> <name>...
// Sets the current folder, calls prepare_process when asked, then tries to load each named DLL by
// its name alone; exits with bit i set when the i-th one loaded and bit 7 set when the error mode
// fails critical errors instead of asking the user.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "platform/common/process.h"

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count < 3) return 255;
  const std::wstring mode = arguments[1];
  if (!SetCurrentDirectoryW(arguments[2])) return 254;
  if (mode == L"prepared") tidewell::platform::prepare_process();
  int loaded = 0;
  for (int i = 3; i < count && i - 3 < 7; ++i) {
    if (LoadLibraryW(arguments[i]) != nullptr) loaded |= 1 << (i - 3);
  }
  if (GetErrorMode() & SEM_FAILCRITICALERRORS) loaded |= 1 << 7;
  LocalFree(arguments);
  return loaded;
}
