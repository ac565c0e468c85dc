#pragma once

namespace tidewell::platform {

// Process-wide settings made once at the very start, before any library runs: a closed pipe on
// standard output must not kill the shell (a failed write is reported instead), and GLib's log
// records are routed to the shell's log.
void prepare_process();

}  // namespace tidewell::platform
