/*
 * Replays short scripts of arrivals, subscription, job and teardown against a LinkReceiver, and
 * compares a text trace of what the subscriber saw. The cases pin one order: whatever comes in
 * before the waiting job has run is queued behind the launch link, and later arrivals go straight
 * to the callbacks. With nothing waiting at the subscription, no job is needed.
 */
#include "deep_links/link_receiver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tidewell::deep_links {
namespace {

// What the backend does: what a later launch hands over, the setup's subscription, the one job
// that subscribe() asks for running from the event loop, and the service going away.
struct Step {
  enum class Op { Receive, Subscribe, RunJob, Gone } op;
  // Read only for Receive; the other steps leave it empty.
  Arrival arrival = {};
};

Step links(std::string payload) { return {Step::Op::Receive, {Arrival::Kind::Links, std::move(payload)}}; }
Step plain(std::string token) { return {Step::Op::Receive, {Arrival::Kind::Present, std::move(token)}}; }
const Step kSubscribe{Step::Op::Subscribe};
const Step kRunJob{Step::Op::RunJob};
const Step kGone{Step::Op::Gone};

const std::string kLink = "tidewell://auth?code=L";
// The leading word is added by the test's callback. The rest is the payload: the launch link
// wrapped as a JSON array of one string.
const std::string kLaunchPayload = "links [\"tidewell://auth?code=L\"]";
const std::string kThrowingLink = "tidewell://auth?code=throw";
// The payload that makes the callback throw. It arrives both ways: from kThrowingLink as the
// launch link, wrapped by the receiver, and directly from a later launch.
const std::string kThrows = "[\"tidewell://auth?code=throw\"]";

struct Case {
  const char* name;
  // Empty stands for a plain launch, which leaves nothing waiting at the start.
  std::optional<std::string> launch_link;
  std::vector<Step> steps;
  // What the subscriber saw, with the steps that matter in between: "subscribe: post" when it
  // asked for a job, "subscribe: nothing" when it did not, "job" when the job ran.
  std::vector<std::string> trace;
};

TEST(LinkReceiver, DeliversInArrivalOrderOnceSubscribed) {
  const Case cases[] = {
      {"the launch link waits for the job after the subscription",
       kLink,
       {kSubscribe, kRunJob},
       {"subscribe: post", "job", kLaunchPayload}},
      {"nothing waiting: nothing to post, and later launches go at once",
       std::nullopt,
       {kSubscribe, links("[A]"), plain("")},
       {"subscribe: nothing", "links [A]", "present "}},
      {"the launch link first, then what later launches handed over before the subscription",
       kLink,
       {links("[A]"), plain("token-1"), links("[B]"), kSubscribe, kRunJob},
       {"subscribe: post", "job", kLaunchPayload, "links [A]", "present token-1", "links [B]"}},
      {"what arrives between the subscription and its job waits behind what was waiting",
       kLink,
       {links("[A]"), kSubscribe, links("[B]"), plain("t"), kRunJob},
       {"subscribe: post", "job", kLaunchPayload, "links [A]", "links [B]", "present t"}},
      {"after the job, later launches go at once, and a second run finds nothing",
       kLink,
       {kSubscribe, kRunJob, links("[A]"), plain(""), kRunJob},
       {"subscribe: post", "job", kLaunchPayload, "links [A]", "present ", "job"}},
      {"a plain launch before the subscription goes to present with its token",
       std::nullopt,
       {plain("token-2"), kSubscribe, kRunJob},
       {"subscribe: post", "job", "present token-2"}},
      {"a receiver gone before its job runs delivers nothing",
       kLink,
       {links("[A]"), kSubscribe, kGone, kRunJob},
       {"subscribe: post", "job"}},
      {"a subscriber that throws does not cost the links behind it",
       kThrowingLink,
       {links("[A]"), kSubscribe, kRunJob, links(kThrows), links("[B]")},
       {"subscribe: post", "job", "links " + kThrows, "links [A]", "links " + kThrows, "links [B]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> trace;
    auto receiver = std::make_shared<LinkReceiver>(c.launch_link);
    // The job gets only this weak reference, so the test's pointer is the sole owner. After Gone
    // the job finds no receiver, and the trace ends at "job" although two links were waiting.
    const std::weak_ptr<LinkReceiver> weak = receiver;
    std::function<void()> job;
    for (const Step& step : c.steps) {
      switch (step.op) {
        case Step::Op::Receive: receiver->receive(step.arrival); break;
        case Step::Op::Subscribe: {
          const bool post = receiver->subscribe(
              [&trace](std::string_view payload) {
                // Recorded before the throw, so the trace shows the delivery that failed. The
                // entries after it prove that the exception stopped neither the queue nor the
                // later direct calls.
                trace.push_back("links " + std::string(payload));
                if (payload == kThrows) throw std::runtime_error("the handler failed");
              },
              [&trace](std::string_view token) { trace.push_back("present " + std::string(token)); });
          // Added once subscribe() has returned, so a payload delivered inside that call would
          // stand ahead of this entry and fail the comparison.
          trace.emplace_back(post ? "subscribe: post" : "subscribe: nothing");
          // As a backend does: the job is posted now, and runs later from the event loop.
          if (post) job = deliver_waiting_job(weak);
          break;
        }
        case Step::Op::RunJob:
          // Recorded first, so what the job delivers follows it. A second run of the same job adds
          // this word alone.
          trace.emplace_back("job");
          (job ? job : deliver_waiting_job(weak))();
          break;
        // Drops the only owner; a script must not receive or subscribe after this step.
        case Step::Op::Gone: receiver.reset(); break;
      }
    }
    EXPECT_EQ(trace, c.trace);
  }
}

}  // namespace
}  // namespace tidewell::deep_links
