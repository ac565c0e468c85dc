// The stream driver on a clock of the test's own, with cookie reads that take time as real ones do:
// every wait the state machine asks for must be waited in full after the read that led to it.

#include "notifications/stream_driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tidewell::notifications {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr milliseconds kCookieReadTime = 1500ms;

// Cookie answers and transport events come from a script; the clock moves only when the driver
// waits or reads cookies. The driver is stopped after the last scripted cookie answer.
class ScriptedPorts final : public StreamPorts {
 public:
  std::deque<std::optional<std::string>> cookies;
  std::deque<std::vector<TransportEvent>> transport;  // one batch per wait while connected
  std::vector<milliseconds> read_started;
  std::vector<milliseconds> read_ended;
  std::vector<std::string> shown;
  std::stop_source stop;

  StreamClock::time_point now() override { return StreamClock::time_point{} + clock_; }

  std::optional<std::string> read_cookies() override {
    read_started.push_back(clock_);
    clock_ += kCookieReadTime;
    read_ended.push_back(clock_);
    auto answer = std::move(cookies.front());
    cookies.pop_front();
    if (cookies.empty()) stop.request_stop();
    return answer;
  }

  Status connect(const std::string&) override {
    connected_ = true;
    return ok();
  }

  void disconnect() noexcept override { connected_ = false; }

  void wait(milliseconds timeout, std::vector<TransportEvent>& events) override {
    if (connected_ && !transport.empty()) {
      events = std::move(transport.front());
      transport.pop_front();
      return;
    }
    clock_ += timeout;
  }

  void show(const NotificationPayload& payload) override { shown.push_back(payload.title); }

 private:
  milliseconds clock_{0};
  bool connected_ = false;
};

std::vector<milliseconds> gaps(const std::vector<milliseconds>& ended, const std::vector<milliseconds>& started) {
  std::vector<milliseconds> out;
  for (std::size_t i = 1; i < started.size(); ++i) out.push_back(started[i] - ended[i - 1]);
  return out;
}

TEST(StreamDriver, SignedOutWaitsFollowTheBackOffInFullAfterEachRead) {
  ScriptedPorts ports;
  for (int i = 0; i < 8; ++i) ports.cookies.emplace_back(std::nullopt);
  run_stream_driver(ports, ports.stop.get_token());
  EXPECT_EQ(gaps(ports.read_ended, ports.read_started), (std::vector<milliseconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s}));
}

TEST(StreamDriver, ASessionChangeReconnectsTwoSecondsAfterTheCheck) {
  ScriptedPorts ports;
  ports.cookies = {"tidewell_session=alice", "tidewell_session=alice", "tidewell_session=bob", std::nullopt};
  const std::string event = "event: notification\ndata: {\"title\":\"one\",\"body\":\"b\"}\n\n";
  ports.transport = {{TransportHead{200}, TransportBytes{event}}, {TransportBytes{event}}};
  run_stream_driver(ports, ports.stop.get_token());
  EXPECT_EQ(ports.shown, std::vector<std::string>{"one"});
  // Read 1 opens the stream; read 2 checks the first event (unchanged), read 3 the second (changed),
  // and read 4, the reconnection, comes exactly 2 s after it.
  ASSERT_EQ(ports.read_started.size(), 4u);
  EXPECT_EQ(ports.read_started[3] - ports.read_ended[2], 2s);
}

// What both transports report as bytes arrive: reads in a row make one piece for the parser; bytes
// after another kind of event start a new one.
TEST(StreamDriver, BytesThatArriveInARowAreOneEvent) {
  std::vector<TransportEvent> events;
  append_transport_bytes(events, "data: a");
  append_transport_bytes(events, "\n\n");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<TransportBytes>(events[0]).bytes, "data: a\n\n");

  events = {TransportHead{200}};
  append_transport_bytes(events, "x");
  append_transport_bytes(events, "y");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(std::get<TransportBytes>(events[1]).bytes, "xy");
}

}  // namespace
}  // namespace tidewell::notifications
