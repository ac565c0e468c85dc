#include "platform/common/process.h"

#include <windows.h>

namespace tidewell::platform {

// What the Linux side does has no Windows meaning as it stands: a write to a closed pipe fails
// with an error (there is no SIGPIPE), and no library of the backend logs through a channel of its
// own. What Windows does process-wide instead, and the shell changes:
//
// - The error mode: without SEM_FAILCRITICALERRORS a file call on a drive that is not ready (a
//   card reader with no card, a disconnected network drive holding the Downloads folder) stops
//   the calling thread, the UI thread too, behind a system message box until someone answers it.
//   With it the call fails with an error, which the shell logs as any other. Windows's own advice
//   is that every program sets it at start. Crash reporting (SEM_NOGPFAULTERRORBOX) stays on.
//
// - Where DLLs load from: by default LoadLibrary also searches the current folder and every
//   folder on PATH, so a DLL of a system name placed in one of them (a Downloads folder the shell
//   was started from, a folder an installer put on PATH) would run inside the shell. After this a
//   DLL asked for by name comes from the executable's folder or System32 only. WebView2Loader.dll
//   and the runtime's own DLLs are loaded by their full paths, which this does not change. The
//   executable's own imports are resolved before this runs, and are system DLLs.
void prepare_process() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
  // Both calls exist on every Windows 10; there is no log yet to report a failure to, and the
  // shell runs as it would have without them.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace tidewell::platform
