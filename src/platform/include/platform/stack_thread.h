#pragma once
#include <cstddef>
#include <functional>

#include "util/result.h"

namespace tidewell::platform {

// Runs `work` on a new thread with the given stack size and waits for it to finish. Fails only when
// the thread cannot be started.
Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work);

}  // namespace tidewell::platform
