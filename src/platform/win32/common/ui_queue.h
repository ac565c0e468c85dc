#pragma once
// Work for the UI thread from any thread: jobs queue up and a message to a message-only window on
// the UI thread runs them there, in order, from that thread's message loop.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "util/result.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

class UiQueue {
 public:
  // On the UI thread: its window belongs to the calling thread.
  static Result<std::unique_ptr<UiQueue>> create();
  ~UiQueue();
  UiQueue(const UiQueue&) = delete;
  UiQueue& operator=(const UiQueue&) = delete;

  // Any thread. Fails only when the window is gone or its thread's queue is full.
  Status post(std::function<void()> job);

  // Runs what is queued now; the window's message does this.
  void run_posted() noexcept;

 private:
  UiQueue() = default;

  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  UniqueWindow window_;
};

}  // namespace tidewell::platform::win32
