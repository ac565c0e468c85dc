/*
 * Makes writes to a closed pipe fail with EPIPE instead of ending the process, and routes GLib's
 * logging.
 */
#include "platform/common/process.h"

#include <csignal>

#include "gtk/common/glib_log.h"

namespace tidewell::platform {

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  route_glib_log_records();
}

}  // namespace tidewell::platform
