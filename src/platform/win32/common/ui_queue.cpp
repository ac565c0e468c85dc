#include "win32/common/ui_queue.h"

#include <algorithm>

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

Result<std::unique_ptr<UiQueue>> UiQueue::create(PostMessageFunction post_message) {
  if (Status registered = register_class(); !registered) return Error{registered.error()};
  std::unique_ptr<UiQueue> queue(new UiQueue(std::move(post_message)));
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
  std::uint64_t id = 0;
  {
    const std::lock_guard lock(mutex_);
    id = ++last_id_;
    jobs_.push_back({id, std::move(job)});
  }
  if (post_message_(window_.get(), kRunPosted, 0, 0)) return ok();
  const DWORD code = GetLastError();
  std::function<void()> dropped;  // destroyed outside the lock: what it holds may post again
  bool taken_back = false;
  {
    const std::lock_guard lock(mutex_);
    // Other threads may have queued behind this job meanwhile, and the UI thread may have run the
    // queue on another post's message: take back this job, by its id, and nothing else.
    const auto own = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& queued) { return queued.id == id; });
    if (own != jobs_.end()) {
      dropped = std::move(own->run);
      jobs_.erase(own);
      taken_back = true;
    }
  }
  // Gone from the queue already: the UI thread took it, and it runs after all.
  if (!taken_back) return ok();
  return error("cannot post to the UI thread", code);
}

void UiQueue::run_posted() noexcept {
  std::deque<Job> ready;
  {
    const std::lock_guard lock(mutex_);
    ready.swap(jobs_);
  }
  for (auto& job : ready) {
    // The window procedure is called from the system: nothing may be thrown through it.
    try {
      job.run();
    } catch (...) {
      log::log_caught("a job on the UI thread");
    }
  }
}

}  // namespace tidewell::platform::win32
