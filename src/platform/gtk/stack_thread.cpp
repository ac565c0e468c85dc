/*
 * Runs a function on a new pthread of a given stack size and blocks the caller until it has
 * returned.
 */
#include "platform/stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace tidewell::platform {
namespace {

struct ThreadStart {
  const std::function<void()>* work;
  const char* name;
};

void* thread_main(void* argument) noexcept {
  auto* start = static_cast<ThreadStart*>(argument);
  pthread_setname_np(pthread_self(), start->name);
  (*start->work)();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return Error{"cannot initialise thread attributes"};
  const int size_result = pthread_attr_setstacksize(&attributes, stack_bytes);
  // Lives on the caller's stack and holds only pointers; the join below keeps it valid while the
  // thread runs.
  ThreadStart start{&work, name};
  pthread_t thread{};
  // pthread calls return their error number, so a refused stack size skips creation and is
  // reported through the same strerror.
  const int create_result = size_result == 0 ? pthread_create(&thread, &attributes, &thread_main, &start) : size_result;
  pthread_attr_destroy(&attributes);
  if (create_result != 0) return Error{std::strerror(create_result)};
  pthread_join(thread, nullptr);
  return ok();
}

}  // namespace tidewell::platform
