// The UI queue with its real message-only window, posted to from several threads.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "win32/common/ui_queue.h"

namespace tidewell::platform::win32 {
namespace {

// The queue's own window, among the process's message-only windows.
HWND window_of(const UiQueue& queue) {
  HWND window = nullptr;
  while ((window = FindWindowExW(HWND_MESSAGE, window, L"tidewell.UiQueue", nullptr)) != nullptr) {
    if (GetWindowLongPtrW(window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(&queue)) return window;
  }
  return nullptr;
}

// Threads post while the UI thread runs what they post, and its window goes away under them, so
// that some posts succeed and later ones fail. A failed post must take back its own job and no
// other: every job whose post succeeded runs, once, and no job whose post failed ever does.
TEST(UiQueue, AFailedPostTakesBackItsOwnJobAndNoOther) {
  Result<std::unique_ptr<UiQueue>> created = UiQueue::create();
  ASSERT_TRUE(created) << created.error();
  UiQueue& queue = *created.value();
  const HWND window = window_of(queue);
  ASSERT_NE(window, nullptr);

  constexpr int kThreads = 6;
  constexpr int kMaxPosts = 20000;                    // per thread, at most
  constexpr int kPostsBeforeTheWindow = 300;          // each thread, at full speed
  constexpr int kPostsAfterTheWindow = 200;           // each thread, once it has gone
  std::vector<int> ran(kThreads * kMaxPosts, 0);      // UI thread only
  std::vector<char> posted(kThreads * kMaxPosts, 0);  // each thread its own slice; read after join
  std::vector<int> made(kThreads, 0);
  std::atomic<int> total{0};
  std::atomic<bool> window_gone{false};
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      int after = 0;
      for (int i = 0; i < kMaxPosts && after < kPostsAfterTheWindow; ++i) {
        const int id = t * kMaxPosts + i;
        if (window_gone) ++after;
        posted[id] = queue.post([&ran, id] { ++ran[id]; }) ? 1 : 0;
        made[t] = i + 1;
        ++total;
      }
    });
  }
  // The UI thread runs posted jobs as their messages come, until the window goes.
  MSG message;
  while (total < kThreads * kPostsBeforeTheWindow) {
    // One message at a time: the posters must not keep this loop from seeing their count.
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  ASSERT_TRUE(DestroyWindow(window));
  window_gone = true;

  for (std::thread& poster : posters) poster.join();
  // Jobs whose messages went with the window are still queued: run them now.
  queue.run_posted();

  int succeeded = 0;
  int failed = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < made[t]; ++i) {
      const int id = t * kMaxPosts + i;
      EXPECT_EQ(ran[id], posted[id] ? 1 : 0) << "thread " << t << ", post " << i;
      (posted[id] ? succeeded : failed) += 1;
    }
  }
  EXPECT_GT(succeeded, 0);
  EXPECT_GT(failed, 0);
}

// The moment the old queue got wrong, made to happen: a post whose message cannot be posted (its
// thread's queue full, as Windows says after 10000 messages) while, before it takes its job back,
// another thread queues a job behind it, or the UI thread runs the queue on another message. The
// failing PostMessageW is the test's (Wine never fills a queue, and no real call can be held at
// that moment); every other post is the real one.
TEST(UiQueue, APostThatFailsTakesBackItsOwnJobWhateverHappensMeanwhile) {
  struct Case {
    const char* name;
    bool ui_thread_runs_the_queue;  // meanwhile; else another thread queues behind it
    bool failing_post_ok;           // what the failing post() answers
    int failing_job_runs;
    int other_job_runs;
  };
  const Case cases[] = {
      {"another thread queues a job behind it", false, false, 0, 1},
      {"the UI thread runs the queue, this job with it", true, true, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<void> queued;     // the failing post has queued its job and is posting
    std::promise<void> meanwhile;  // what happens meanwhile has happened
    std::shared_future<void> done = meanwhile.get_future().share();
    std::atomic<DWORD> failing_thread{0};
    Result<std::unique_ptr<UiQueue>> created =
        UiQueue::create([&](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> BOOL {
          if (GetCurrentThreadId() != failing_thread) return PostMessageW(window, message, wparam, lparam);
          queued.set_value();
          done.wait();
          SetLastError(ERROR_NOT_ENOUGH_QUOTA);
          return FALSE;
        });
    ASSERT_TRUE(created) << created.error();
    UiQueue& queue = *created.value();
    int failing_job_runs = 0;
    int other_job_runs = 0;
    std::optional<bool> failing_post_ok;
    std::thread failing([&] {
      failing_thread = GetCurrentThreadId();
      failing_post_ok = static_cast<bool>(queue.post([&failing_job_runs] { ++failing_job_runs; }));
    });
    queued.get_future().wait();
    if (c.ui_thread_runs_the_queue) {
      queue.run_posted();
    } else {
      std::thread other([&] { EXPECT_TRUE(queue.post([&other_job_runs] { ++other_job_runs; })); });
      other.join();
    }
    meanwhile.set_value();
    failing.join();
    queue.run_posted();
    EXPECT_EQ(failing_post_ok, c.failing_post_ok);
    EXPECT_EQ(failing_job_runs, c.failing_job_runs);
    EXPECT_EQ(other_job_runs, c.other_job_runs);
  }
}

}  // namespace
}  // namespace tidewell::platform::win32
