#pragma once
#include <functional>

namespace tidewell::platform {

// Queues `job` to run once on the main context's loop (the UI thread), after whatever is running
// now has returned. The source carries `name` for debugging. Any thread.
void post_idle_job(const char* name, std::function<void()> job);

}  // namespace tidewell::platform
