#include "platform/common/process.h"

namespace tidewell::platform {

// Nothing to prepare on Windows: a write to a closed pipe fails with an error (there is no
// SIGPIPE), and no library of the backend logs through a channel of its own.
void prepare_process() {}

}  // namespace tidewell::platform
