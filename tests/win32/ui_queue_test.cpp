// The UI queue with its real message-only window, posted to from several threads.

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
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
        if (window_gone) {
          ++after;
        } else if (i >= kPostsBeforeTheWindow) {
          std::this_thread::yield();  // posting on, slowly, until the window goes
        }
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

}  // namespace
}  // namespace tidewell::platform::win32
