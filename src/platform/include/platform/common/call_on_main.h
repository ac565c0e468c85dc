#pragma once
// Asking the UI thread for an answer from another thread, and waiting for it without polling: the
// wait ends when the answer comes, when the UI thread drops the request, or when the caller is asked
// to stop, whichever is first.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/application.h"
#include "platform/common/stop_signal.h"

namespace tidewell::platform {

namespace detail {

template <class T>
struct MainChannel {
  StopSignal::Room room;
  std::optional<T> answer;
  bool done = false;

  void finish(std::optional<T> value) {
    {
      std::lock_guard lock(room.mutex);
      if (done) return;
      answer = std::move(value);
      done = true;
    }
    room.changed.notify_all();
  }
};

// Ends the wait with no answer when the last copy of a Reply goes unanswered.
template <class T>
struct Answerer {
  std::shared_ptr<MainChannel<T>> channel;
  explicit Answerer(std::shared_ptr<MainChannel<T>> c) : channel(std::move(c)) {}
  ~Answerer() { channel->finish(std::nullopt); }
  Answerer(const Answerer&) = delete;
  Answerer& operator=(const Answerer&) = delete;
};

}  // namespace detail

// The UI thread's side of call_on_main: call it once with the answer, now or later, on any thread.
// Copies share one answer; when every copy is gone unanswered (the job was dropped with the event
// loop, or the callback it waited for never came), the caller stops waiting, as with a broken
// promise.
template <class T>
class Reply {
 public:
  explicit Reply(std::shared_ptr<detail::Answerer<T>> answerer) : answerer_(std::move(answerer)) {}
  void operator()(T value) const { answerer_->channel->finish(std::move(value)); }

 private:
  std::shared_ptr<detail::Answerer<T>> answerer_;
};

template <class T>
struct MainCall {
  enum class End { Answered, NotPosted, Dropped, Stopped };
  End end = End::Stopped;
  std::optional<T> answer;  // with Answered
  std::string error;        // with NotPosted: why the job could not be queued
};

// Any thread but the UI thread. Runs `job` on the UI thread with a Reply and waits for its answer,
// or until `stop` is requested. `purpose` names the job's idle source (a static string).
template <class T>
MainCall<T> call_on_main(Application& app, const char* purpose, std::function<void(Reply<T>)> job, StopSignal& stop) {
  auto channel = std::make_shared<detail::MainChannel<T>>();
  const Status posted = app.post_to_main(
      purpose,
      [job = std::move(job), reply = Reply<T>(std::make_shared<detail::Answerer<T>>(channel))] { job(reply); });
  if (!posted) return {MainCall<T>::End::NotPosted, std::nullopt, posted.error()};
  // The room lives as long as the channel, which the job shares.
  const std::shared_ptr<StopSignal::Room> room(channel, &channel->room);
  std::unique_lock lock(room->mutex);
  if (!stop.wait(room, lock, [&] { return channel->done; })) return {};
  if (!channel->answer) return {MainCall<T>::End::Dropped, std::nullopt, {}};
  return {MainCall<T>::End::Answered, std::move(channel->answer), {}};
}

}  // namespace tidewell::platform
