#include "win32/common/ui_queue.h"

#include "log/caught.h"
#include "win32/common/text.h"

namespace tidewell::platform::win32 {
namespace {

constexpr wchar_t kClassName[] = L"tidewell.UiQueue";
constexpr UINT kRunPosted = WM_APP + 1;

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == kRunPosted) {
    auto* queue = reinterpret_cast<UiQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (queue != nullptr) queue->run_posted();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

Status register_class() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &window_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = kClassName;
  if (RegisterClassExW(&window_class) != 0) return ok();
  const DWORD code = GetLastError();
  // One class serves every queue of the process.
  if (code == ERROR_CLASS_ALREADY_EXISTS) return ok();
  return error("cannot register the UI queue's window class", code);
}

}  // namespace

Result<std::unique_ptr<UiQueue>> UiQueue::create() {
  if (Status registered = register_class(); !registered) return Error{registered.error()};
  std::unique_ptr<UiQueue> queue(new UiQueue());
  // A message-only window: never shown, no part of any enumeration, but it has a thread and a
  // message queue, which is all a job needs.
  queue->window_.reset(
      CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!queue->window_) return last_error("cannot create the UI queue's window");
  SetWindowLongPtrW(queue->window_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue.get()));
  return queue;
}

UiQueue::~UiQueue() {
  // Messages still queued for the window go with it; they find no queue to run.
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

Status UiQueue::post(std::function<void()> job) {
  // The lock is held until the message is posted, so that when posting fails the job at the back
  // is still this call's own: no other thread can have queued behind it, nor the UI thread have
  // taken it. PostMessageW only queues the message and never waits for the UI thread.
  const std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (PostMessageW(window_.get(), kRunPosted, 0, 0)) return ok();
  const DWORD code = GetLastError();
  jobs_.pop_back();
  return error("cannot post to the UI thread", code);
}

void UiQueue::run_posted() noexcept {
  std::deque<std::function<void()>> ready;
  {
    const std::lock_guard lock(mutex_);
    ready.swap(jobs_);
  }
  for (auto& job : ready) {
    // The window procedure is called from the system: nothing may be thrown through it.
    try {
      job();
    } catch (...) {
      log::log_caught("a job on the UI thread");
    }
  }
}

}  // namespace tidewell::platform::win32
