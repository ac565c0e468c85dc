#pragma once
#include <cstddef>
#include <functional>

#include "util/result.h"

namespace tidewell::platform {

// Runs `work` on a new thread named `name` (at most 15 bytes) with the given stack size and waits
// for it to finish. Fails when the thread cannot be started or joined, or when `work` throws.
Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work);

}  // namespace tidewell::platform
