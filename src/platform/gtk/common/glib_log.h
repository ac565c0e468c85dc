#pragma once

namespace tidewell::platform {

// Sends GLib's structured log records (GLib, GIO, GTK, WebKit) through the shell's log under their
// log domain as the target, once the log is installed; before that GLib's default writer keeps them.
// Call once, early, from the main thread.
void route_glib_log_records();

}  // namespace tidewell::platform
