#pragma once
// Work for the UI thread from any thread: jobs queue up and a message to a message-only window on
// the UI thread runs them there, in order, from that thread's message loop.

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "util/result.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

class UiQueue {
 public:
  // How a job's message is posted: PostMessageW, or in a test one that fails at a chosen moment.
  using PostMessageFunction = std::function<BOOL(HWND window, UINT message, WPARAM wparam, LPARAM lparam)>;

  // On the UI thread: its window belongs to the calling thread.
  static Result<std::unique_ptr<UiQueue>> create(PostMessageFunction post_message = &PostMessageW);
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  // Any thread. Fails only when the window is gone or its thread's queue is full; the job is then
  // dropped and never runs.
  Status post(std::function<void()> job);

  // Runs what is queued now; the window's message does this.
  void run_posted() noexcept;

 private:
  explicit UiQueue(PostMessageFunction post_message) : post_message_(std::move(post_message)) {}

  struct Job {
    std::uint64_t id;  // which post() queued it
    std::function<void()> run;
  };

  PostMessageFunction post_message_;
  std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::deque<Job> jobs_;
  UniqueWindow window_;
};

}  // namespace tidewell::platform::win32
