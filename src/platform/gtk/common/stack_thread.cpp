/*
 * Runs one function on a new thread with a chosen stack size and blocks until it ends. Both
 * threads share a ThreadStart on the caller's stack: the join keeps it alive long enough and lets
 * the caller read the failure text without a lock.
 */
#include "platform/common/stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <optional>
#include <string>

#include "log/caught.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

// Linux keeps at most 15 bytes of a thread's name (16 with the terminator); a longer name is
// refused, and the thread would go unnamed.
constexpr std::size_t kMaxThreadNameBytes = 15;

struct ThreadStart {
  const std::function<void()>* work;
  const char* name;
  std::optional<std::string> failure;  // what the work threw
};

void* thread_main(void* argument) noexcept {
  auto* start = static_cast<ThreadStart*>(argument);
  try {
    // A failed naming is only logged; the work still runs.
    if (const int named = pthread_setname_np(pthread_self(), start->name); named != 0) {
      log::warn("could not name a thread", {{"error", std::string(start->name) + ": " + std::strerror(named)}});
    }
    (*start->work)();
  } catch (...) {
    log::log_caught(start->name);
    // An exception leaving this noexcept function would end the process, so its text is kept for
    // the joining thread.
    start->failure = log::caught_exception_text();
  }
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work) {
  if (std::strlen(name) > kMaxThreadNameBytes) {
    return Error{std::string("the thread name ") + name + " is longer than 15 bytes"};
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return Error{"cannot initialise thread attributes"};
  const int size_result = pthread_attr_setstacksize(&attributes, stack_bytes);
  ThreadStart start{&work, name, std::nullopt};
  pthread_t thread{};
  // These calls return their error code rather than setting errno. A refused stack size, such as
  // EINVAL for one below PTHREAD_STACK_MIN, becomes create_result and no thread starts.
  const int create_result = size_result == 0 ? pthread_create(&thread, &attributes, &thread_main, &start) : size_result;
  pthread_attr_destroy(&attributes);
  if (create_result != 0) return Error{std::strerror(create_result)};
  if (const int joined = pthread_join(thread, nullptr); joined != 0) {
    return Error{std::string("cannot wait for the thread: ") + std::strerror(joined)};
  }
  if (start.failure) return Error{"the thread's work failed: " + *start.failure};
  return ok();
}

}  // namespace tidewell::platform
