#pragma once
#include <functional>

namespace tidewell::platform {

// Queues `job` to run once on the main context's loop (the UI thread), after whatever is running
// now has returned. The source carries `name` (a string that outlives the job: a literal), which
// names its purpose in debuggers and in the log line of a job that throws. Any thread.
void post_idle_job(const char* name, std::function<void()> job);

}  // namespace tidewell::platform
