#include "platform/common/stack_thread.h"

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>

#include "log/caught.h"
#include "log/log.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform {
namespace {

// The same limit as on Linux, whose threads keep at most 15 bytes of a name: a name that works
// here works there.
constexpr std::size_t kMaxThreadNameBytes = 15;

struct ThreadStart {
  const std::function<void()>* work;
  const char* name;
  std::optional<std::string> failure;  // what the work threw
};

// The name only helps a debugger. SetThreadDescription (Windows 10 1607) is looked up rather than
// linked, since MinGW-w64's headers do not declare it; without it the thread runs unnamed.
void name_thread(const char* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
  if (found == nullptr) return;
  // GetProcAddress's generic function pointer; the export has this type.
  const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(found));
  if (const HRESULT named = set_description(GetCurrentThread(), win32::to_wide(name).c_str()); FAILED(named)) {
    log::warn("could not name a thread",
              {{"error", std::string(name) + ": " + win32::error_text(static_cast<DWORD>(named))}});
  }
}

DWORD WINAPI thread_main(LPVOID argument) noexcept {
  auto* start = static_cast<ThreadStart*>(argument);
  try {
    name_thread(start->name);
    (*start->work)();
  } catch (...) {
    log::log_caught(start->name);
    start->failure = log::caught_exception_text();
  }
  return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& work) {
  if (std::strlen(name) > kMaxThreadNameBytes) {
    return Error{std::string("the thread name ") + name + " is longer than 15 bytes"};
  }
  ThreadStart start{&work, name, std::nullopt};
  // The size is the stack's reservation, as the executable's own is: the thread can grow its
  // stack up to it, and only what it uses is committed.
  win32::UniqueKernelHandle thread(
      CreateThread(nullptr, stack_bytes, &thread_main, &start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return win32::last_error("cannot start the thread");
  if (WaitForSingleObject(thread.get(), INFINITE) != WAIT_OBJECT_0) {
    // The thread still runs with `start` on this stack: nothing safe is left to do but stop here.
    std::terminate();
  }
  if (start.failure) return Error{"the thread's work failed: " + *start.failure};
  return ok();
}

}  // namespace tidewell::platform
