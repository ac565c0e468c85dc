// The worker threads' stop under the C++ library this build really links, whose own stop callbacks
// can hang on Windows (platform/common/stop_signal.h says how).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/common/stop_signal.h"

namespace tidewell::platform {
namespace {

using namespace std::chrono_literals;

// A thread asleep on a wait (as the stream is, for the cookies or the timer) and a stop requested
// from another thread while it falls asleep or just after: the same race that made a
// std::stop_callback's destructor hang within a few hundred rounds under Wine. Each round must end.
TEST(StopSignal, EveryStopEndsTheWaitUnderWay) {
  constexpr int kRounds = 3000;
  for (int round = 0; round < kRounds; ++round) {
    StopSignal stop;
    const auto room = std::make_shared<StopSignal::Room>();
    bool answered = true;
    std::thread worker([&] {
      std::unique_lock lock(room->mutex);
      answered = round % 2 == 0 ? stop.wait(room, lock, [] { return false; })
                                : stop.wait_for(room, lock, 1h, [] { return false; });
    });
    // Sweeps the request across the moment the worker goes to sleep.
    std::atomic<int> spun{0};
    while (spun.fetch_add(1, std::memory_order_relaxed) < (round % 64) * 200) {
    }
    stop.request_stop();
    worker.join();
    ASSERT_FALSE(answered) << "round " << round;
  }
}

TEST(StopSignal, AWaitAfterTheStopReturnsAtOnceAndAnAnswerEndsAWait) {
  StopSignal stop;
  const auto room = std::make_shared<StopSignal::Room>();
  bool done = false;
  std::thread answerer([&] {
    {
      std::lock_guard lock(room->mutex);
      done = true;
    }
    room->changed.notify_all();
  });
  {
    std::unique_lock lock(room->mutex);
    EXPECT_TRUE(stop.wait(room, lock, [&] { return done; }));
  }
  answerer.join();

  stop.request_stop();
  EXPECT_TRUE(stop.stop_requested());
  EXPECT_TRUE(stop.token().stop_requested());
  std::unique_lock lock(room->mutex);
  EXPECT_FALSE(stop.wait(room, lock, [] { return false; }));
  EXPECT_FALSE(stop.wait_for(room, lock, 1h, [] { return false; }));
}

// A room that went before the stop (its wait's owner gone) is skipped, not woken.
TEST(StopSignal, ARoomGoneBeforeTheStopIsLeftAlone) {
  StopSignal stop;
  {
    const auto room = std::make_shared<StopSignal::Room>();
    std::unique_lock lock(room->mutex);
    EXPECT_FALSE(stop.wait_for(room, lock, 1ms, [] { return false; }));
  }
  stop.request_stop();
  EXPECT_TRUE(stop.stop_requested());
}

}  // namespace
}  // namespace tidewell::platform
