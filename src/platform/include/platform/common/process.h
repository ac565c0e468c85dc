#pragma once

namespace tidewell::platform {

// Process-wide settings made once at the very start, before any library runs. On Linux a closed
// pipe on standard output must not kill the shell (a failed write is reported instead), and GLib's
// log records are routed to the shell's log. On Windows a drive that is not ready fails the call
// instead of stopping the thread behind a system message box, and a DLL asked for by name comes
// only from beside the executable or from System32.
void prepare_process();

}  // namespace tidewell::platform
