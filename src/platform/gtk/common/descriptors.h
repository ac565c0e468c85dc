#pragma once
// Keeping descriptors that a library opens without close-on-exec out of the programs the process
// starts. WebKit starts its web processes and their D-Bus proxies while the shell runs, and GLib
// starts them leaving every inheritable descriptor open: whatever the shell holds without the flag
// (an authenticated connection to the service, say) lives on in them.

#include <vector>

#include "util/result.h"

namespace tidewell::platform {

// The process's open descriptors now, in no order (from /proc/self/fd).
Result<std::vector<int>> open_descriptors();

// Sets close-on-exec on every descriptor open now that `before` does not list. For a library call
// that opens descriptors of its own without the flag and offers no way to ask for it: list the
// descriptors, make the call, then call this. A descriptor another thread opened meanwhile gets the
// flag too, which every descriptor of the shell has anyway; nothing here starts a program by
// handing it descriptors through plain inheritance (GLib hands a child its descriptors by dup2,
// which leaves the copy without the flag).
Status close_on_exec_since(const std::vector<int>& before);

}  // namespace tidewell::platform
