#pragma once
// A stop request for a worker thread that also ends the waits the thread makes, built on mutexes and
// condition variables alone.
//
// Why not std::jthread's stop_token with std::stop_callback (or condition_variable_any's waits that
// take a stop_token, which make one): when request_stop runs a callback on one thread while the
// callback's owner destroys it on another, ~stop_callback waits for the run to end on a
// std::binary_semaphore. libstdc++ 12 on Windows has no futex, so that semaphore's wait falls back
// to a shared mutex and condition variable (bits/atomic_wait.h, __waiter_pool::_M_do_wait): the
// waiter compares the pool's version outside the mutex and then sleeps without comparing again,
// while the release bumps the version and notifies without taking the mutex. A release that lands
// between the comparison and the sleep is lost and the destructor sleeps for ever; under Wine this
// happens within a few hundred stops on two cores or more. Nothing here waits on a semaphore or an
// atomic.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace tidewell::platform {

class StopSignal {
 public:
  // The mutex and condition variable of one wait. Shared with whoever else wakes the wait (an
  // answer from the UI thread), so a stop request only ever wakes a room that still exists.
  struct Room {
    std::mutex mutex;
    std::condition_variable changed;
  };

  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // Any thread, any number of times. Sets the flag, then wakes every wait under way: each room is
  // locked before it is notified, so a waiter that saw no stop is already asleep and hears it.
  void request_stop() {
    std::vector<std::weak_ptr<Room>> rooms;
    {
      std::lock_guard lock(mutex_);
      source_.request_stop();
      rooms = rooms_;
    }
    for (const auto& weak : rooms) {
      if (const auto room = weak.lock()) {
        { std::lock_guard lock(room->mutex); }
        room->changed.notify_all();
      }
    }
  }

  [[nodiscard]] bool stop_requested() const noexcept { return source_.stop_requested(); }

  // The flag alone, for code that only reads it. No std::stop_callback may be made on it (see above).
  [[nodiscard]] std::stop_token token() const noexcept { return source_.get_token(); }

  // With `lock` holding room->mutex: waits until done() or a stop request, and answers done().
  template <class Done>
  bool wait(const std::shared_ptr<Room>& room, std::unique_lock<std::mutex>& lock, Done done) {
    const Entered entered(*this, room);
    room->changed.wait(lock, [&] { return done() || stop_requested(); });
    return done();
  }

  // The same, ending after `timeout` too.
  template <class Rep, class Period, class Done>
  bool wait_for(const std::shared_ptr<Room>& room, std::unique_lock<std::mutex>& lock,
                std::chrono::duration<Rep, Period> timeout, Done done) {
    const Entered entered(*this, room);
    room->changed.wait_for(lock, timeout, [&] { return done() || stop_requested(); });
    return done();
  }

 private:
  // A room listed for the length of one wait. Listed before the wait first reads the flag, so a
  // stop request either comes before that reading or finds the room listed.
  class Entered {
   public:
    Entered(StopSignal& signal, const std::shared_ptr<Room>& room) : signal_(signal), room_(room.get()) {
      std::lock_guard lock(signal_.mutex_);
      signal_.rooms_.push_back(room);
    }
    ~Entered() {
      std::lock_guard lock(signal_.mutex_);
      std::erase_if(signal_.rooms_, [this](const std::weak_ptr<Room>& weak) {
        const auto room = weak.lock();
        return !room || room.get() == room_;
      });
    }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    StopSignal& signal_;
    const Room* room_;
  };

  std::mutex mutex_;  // guards rooms_; taken after a room's mutex, never before one
  std::stop_source source_;
  std::vector<std::weak_ptr<Room>> rooms_;
};

}  // namespace tidewell::platform
