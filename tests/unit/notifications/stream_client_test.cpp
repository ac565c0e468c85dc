// The notification stream's connection logic, driven on virtual time by a fake world: a cookie
// store, a service whose answers to each connection are scripted, and one timer. Nothing here
// sleeps.

#include "notifications/stream_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "notifications/session_cookie.h"
#include "support/decision_printers.h"

namespace tidewell::notifications {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;
using Times = std::vector<milliseconds>;

// The object form of a payload. The tests also use the array form, as in ["A","B"], which gives
// title and body by position.
const std::string kPayload = R"({"title":"Standup","body":"in 5 minutes"})";

ServerSentEvent notification(std::string data = kPayload) {
  return ServerSentEvent{"notification", std::move(data), {}};
}

// A log action flattened for comparison, with the virtual time it was issued. A line without a
// field gets an empty name and value.
struct Logged {
  milliseconds at;
  log::Level level;
  std::string message;
  std::string field_name;
  std::string field_value;
};

// Stands in for the driver around StreamClient. The client takes an input and the time and returns
// actions; perform() carries those out, records them in the journal and feeds any answers back as
// new inputs. The tests then query the journal by action type and time.
class World {
 public:
  // What every cookie read returns now.
  std::optional<std::string> cookies;
  // The service's answers to successive connection attempts; a refused connection once they run
  // out.
  std::deque<StreamInput> answers;
  // When set, cookie reads stay unanswered until answer_cookie_read(), so stream items can arrive
  // during a session check.
  bool hold_cookie_reads = false;

  void start() { perform(client_.start(now_)); }

  // Fires the timer whenever its deadline comes, up to t.
  void run_until(milliseconds t) {
    // A loop, because handling one timer may arm another that is also due by t. The bound is
    // inclusive: run_until(2s) fires a timer due at 2 s.
    while (timer_ && timer_->deadline <= origin_ + t) {
      // Time steps to the deadline and not straight to t, so the next delay counts from the moment
      // of firing. This is how one call can cover attempts at 0, 2, 6 and 14 s.
      now_ = timer_->deadline;
      // The id is taken and the slot emptied before the client runs, since perform() may put the
      // next timer into the same slot.
      const std::uint64_t id = timer_->timer;
      timer_.reset();
      perform(client_.handle(TimerFired{id}, now_));
    }
    // The clock ends at t even when no timer was due. Callers pass times that do not go backwards.
    now_ = origin_ + t;
  }

  // Something happens at t.
  void at(milliseconds t, StreamInput input) {
    // Timers due up to and including t are handled first, so the input meets the state they leave
    // behind.
    run_until(t);
    perform(client_.handle(std::move(input), now_));
  }

  void answer_cookie_read() {
    // Stops a test that answers a read the client did not ask for.
    ASSERT_GT(held_reads_, 0);
    --held_reads_;
    // The reply holds the store as it is now, not as it was when the read was asked for, so a test
    // can change the cookies while a check is pending.
    perform(client_.handle(CookiesRead{cookies}, now_));
  }

  // Builds a new vector on each call, so iterators need a stored copy. The order is that of the
  // journal.
  std::vector<Logged> logs() const {
    std::vector<Logged> out;
    for (const auto& [at, action] : journal_) {
      if (const auto* line = std::get_if<LogLine>(&action)) {
        out.push_back({at, line->level, std::string(line->message), line->field ? std::string(line->field->name) : "",
                       line->field ? line->field->value : ""});
      }
    }
    return out;
  }

  Times log_times(std::string_view message) const {
    Times out;
    for (const Logged& l : logs()) {
      if (l.message == message) out.push_back(l.at);
    }
    return out;
  }

  template <class Action>
  Times times() const {
    Times out;
    for (const auto& [at, action] : journal_) {
      if (std::holds_alternative<Action>(action)) out.push_back(at);
    }
    return out;
  }

  std::vector<Connect> connects() const { return all<Connect>(); }
  std::vector<NotificationPayload> shown() const {
    std::vector<NotificationPayload> out;
    for (const ShowNotification& s : all<ShowNotification>()) out.push_back(s.payload);
    return out;
  }

  StreamClient& client() { return client_; }
  milliseconds now() const { return std::chrono::duration_cast<milliseconds>(now_ - origin_); }

 private:
  template <class Action>
  std::vector<Action> all() const {
    std::vector<Action> out;
    for (const auto& [at, action] : journal_) {
      if (const auto* a = std::get_if<Action>(&action)) out.push_back(*a);
    }
    return out;
  }

  // Carries out one batch of actions at the current time, then hands over the replies, which may
  // lead to further batches. The clock does not move meanwhile, so a cookie read, the connection
  // and its answer all fall on the same instant.
  void perform(std::vector<StreamAction> actions) {
    // Replies wait until the batch is done. Handled at once, a reply could arm a timer that a
    // later StartTimer of the same batch would then overwrite, and its actions would enter the
    // journal ahead of the one that caused them.
    std::vector<StreamInput> replies;
    for (StreamAction& action : actions) {
      if (std::holds_alternative<ReadCookies>(action)) {
        if (hold_cookie_reads) {
          // Only the answer is held back; the read itself still enters the journal and shows up in
          // times<ReadCookies>().
          ++held_reads_;
        } else {
          replies.emplace_back(CookiesRead{cookies});
        }
      } else if (std::holds_alternative<Connect>(action)) {
        if (answers.empty()) {
          replies.emplace_back(ConnectFailed{"connection refused"});
        } else {
          replies.push_back(std::move(answers.front()));
          answers.pop_front();
        }
      } else if (const auto* timer = std::get_if<StartTimer>(&action)) {
        // The action states the same moment twice, as a deadline and as a delay; the two must
        // agree for a driver that uses either.
        EXPECT_EQ(timer->deadline, now_ + timer->delay);
        timer_ = *timer;  // one timer: a new one replaces the old
      }
      // The action is moved last, because the branches above still read from it and `timer` points
      // into it.
      journal_.push_back({now(), std::move(action)});
    }
    for (StreamInput& reply : replies) perform(client_.handle(std::move(reply), now_));
  }

  struct Entry {
    milliseconds at;
    StreamAction action;
  };

  StreamClient client_;
  // The clock's zero point, so times built directly from a duration, such as time_point{1s}, are
  // on the same scale as the journal.
  const StreamClock::time_point origin_{};
  // Must stay declared after origin_, since members are initialised in order of declaration.
  StreamClock::time_point now_ = origin_;
  std::optional<StartTimer> timer_;
  std::vector<Entry> journal_;
  // Reads asked for while hold_cookie_reads was set and not answered yet.
  int held_reads_ = 0;
};

constexpr std::string_view kNoCookies = "notification stream: no cookies, signed out";
constexpr std::string_view kNotConnected = "notification stream: not connected";
constexpr std::string_view kConnectFailed = "notification stream: connect failed";
constexpr std::string_view kConnected = "notification stream connected";
constexpr std::string_view kBadPayload = "notification stream: bad payload";
constexpr std::string_view kSessionChanged = "notification stream: session changed, reconnecting";
constexpr std::string_view kEnded = "notification stream ended";

// The session cookie comes second on purpose of the parse: finding it takes more than looking at
// the start of the header.
const std::string kSignedIn = "theme=dark; tidewell_session=s1";

TEST(StreamClient, SignedOutBacksOffToOneAttemptAMinute) {
  World world;
  world.start();
  world.run_until(400s);
  // The delay doubles from 2 s to 32 s and is then capped at 60 s: 0+2, 2+4, 6+8, 14+16, 30+32,
  // 62+60. The attempt after 362 s would come at 422 s, beyond the run.
  const Times expected = {0s, 2s, 6s, 14s, 30s, 62s, 122s, 182s, 242s, 302s, 362s};
  EXPECT_EQ(world.log_times(kNoCookies), expected);
  EXPECT_EQ(world.times<ReadCookies>(), expected);
  EXPECT_TRUE(world.connects().empty());
  for (const Logged& l : world.logs()) {
    EXPECT_EQ(l.level, log::Level::Debug);
    EXPECT_EQ(l.field_name, "");
  }
}

TEST(StreamClient, FailedAttemptsKeepDoublingTheDelay) {
  World world;
  world.cookies = kSignedIn;
  // One answer for each attempt from 0 s to 122 s. The eighth attempt, at 182 s, finds the list
  // empty and is refused.
  world.answers = {ConnectFailed{"dns error: no such host"}, ResponseHead{401}, ResponseHead{302}, ResponseHead{503},
                   ConnectFailed{"operation timed out"},     ResponseHead{404}, ResponseHead{500}};
  world.start();
  world.run_until(200s);
  EXPECT_EQ(world.times<Connect>(), (Times{0s, 2s, 6s, 14s, 30s, 62s, 122s, 182s}));
  const std::vector<Logged> logs = world.logs();
  // Guards the indexing below; the test stops here if there are fewer lines.
  ASSERT_GE(logs.size(), 7u);
  EXPECT_EQ(logs[0].level, log::Level::Warn);
  EXPECT_EQ(logs[0].message, kConnectFailed);
  EXPECT_EQ(logs[0].field_name, "error");
  EXPECT_EQ(logs[0].field_value, "dns error: no such host");
  EXPECT_EQ(logs[1].level, log::Level::Debug);
  EXPECT_EQ(logs[1].message, kNotConnected);
  EXPECT_EQ(logs[1].field_name, "status");
  EXPECT_EQ(logs[1].field_value, "401 Unauthorized");
  EXPECT_EQ(logs[2].field_value, "302 Found");
  EXPECT_EQ(logs[3].field_value, "503 Service Unavailable");
  EXPECT_EQ(logs[4].message, kConnectFailed);
  EXPECT_EQ(logs[4].field_value, "operation timed out");
  // A response that is not a stream is discarded; a refused connection has nothing to close.
  EXPECT_EQ(world.times<CloseStream>(), (Times{2s, 6s, 14s, 62s, 122s}));
}

TEST(StreamClient, StatusDecidesWhetherTheStreamOpens) {
  struct Case {
    int status;
    bool opens;
    std::string text;
  };
  // The range 200 to 299 opens the stream, with 199 and 300 as its nearest misses. A status
  // without a standard reason phrase is logged with a placeholder text.
  const Case cases[] = {
      {200, true, ""},
      {204, true, ""},
      {299, true, ""},
      {199, false, "199 <unknown status code>"},
      {300, false, "300 Multiple Choices"},
      {301, false, "301 Moved Permanently"},
      {302, false, "302 Found"},
      {401, false, "401 Unauthorized"},
      {403, false, "403 Forbidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    World world;
    world.cookies = kSignedIn;
    world.answers = {ResponseHead{c.status}};
    // No time needs to pass: the read, the connection and the answer are all handled within
    // start(), so exactly one line is logged at 0 s.
    world.start();
    const std::vector<Logged> logs = world.logs();
    ASSERT_EQ(logs.size(), 1u);
    if (c.opens) {
      EXPECT_EQ(logs[0].level, log::Level::Info);
      EXPECT_EQ(logs[0].message, kConnected);
      EXPECT_EQ(logs[0].field_name, "");
      EXPECT_EQ(world.times<StartStream>(), Times{0s});
    } else {
      EXPECT_EQ(logs[0].level, log::Level::Debug);
      EXPECT_EQ(logs[0].message, kNotConnected);
      EXPECT_EQ(logs[0].field_value, c.text);
      EXPECT_TRUE(world.times<StartStream>().empty());
    }
  }
}

// How an established stream closes, and what each way logs.
struct CloseCase {
  std::string name;
  StreamInput input;
  std::optional<std::string> cookies_after;  // the cookie store when the input arrives
  std::string_view message;                  // empty: nothing logged
  std::string field_value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of the
// type. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class StreamCloseTest : public testing::TestWithParam<CloseCase> {};

TEST_P(StreamCloseTest, ReconnectsAfterTwoSecondsAndAFailureThenWaitsFour) {
  const CloseCase& c = GetParam();
  World world;
  world.cookies = kSignedIn;
  // Three failures grow the delay to 16 s before the stream opens at 14 s; closing resets it.
  world.answers = {ConnectFailed{"refused"}, ConnectFailed{"refused"}, ConnectFailed{"refused"}, ResponseHead{200}};
  world.start();
  world.run_until(20s);
  ASSERT_EQ(world.log_times(kConnected), Times{14s});
  // The store changes before the input arrives, because a notification makes the client read it at
  // once.
  world.cookies = c.cookies_after;
  world.at(20s, c.input);
  world.run_until(100s);

  EXPECT_EQ(world.times<CloseStream>(), Times{20s});
  // The answers have run out after 14 s, so the attempts from 22 s on are refused and the delays
  // grow again: 20+2, 22+4, 26+8, 34+16, 50+32. Without the reset the first of them would come 16
  // s after the close, at 36 s.
  EXPECT_EQ(world.times<Connect>(), (Times{0s, 2s, 6s, 14s, 22s, 26s, 34s, 50s, 82s}));
  EXPECT_TRUE(world.shown().empty());
  const std::vector<Logged> logs = world.logs();
  // The retries log from 22 s on, so a line at exactly 20 s can only come from the close.
  const auto at_close = std::find_if(logs.begin(), logs.end(), [](const Logged& l) { return l.at == 20s; });
  if (c.message.empty()) {
    EXPECT_EQ(at_close, logs.end());
  } else {
    ASSERT_NE(at_close, logs.end());
    EXPECT_EQ(at_close->level, log::Level::Info);
    EXPECT_EQ(at_close->message, c.message);
    EXPECT_EQ(at_close->field_value, c.field_value);
  }
}

// The names are used unchanged as test names, so they may hold only letters, digits and
// underscores. The table copies kSignedIn and kPayload when it is initialised and therefore has to
// stand below them.
const CloseCase kCloseCases[] = {
    {"end_of_stream", StreamEnd{}, kSignedIn, "", ""},
    {"read_error", StreamError{"operation timed out"}, kSignedIn, kEnded, "operation timed out"},
    {"parser_limit", StreamError{"event stream: a line or event exceeded 1048576 bytes"}, kSignedIn, kEnded,
     "event stream: a line or event exceeded 1048576 bytes"},
    {"session_changed_at_an_event", notification(), "tidewell_session=s2", kSessionChanged, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamCloseTest, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

TEST(StreamClient, ServiceClosingAfterEveryEventMeansAReconnectEveryTwoSeconds) {
  World world;
  world.cookies = kSignedIn;
  // Four rounds of the loop and the connection that the last round ends with.
  world.answers = {ResponseHead{200}, ResponseHead{200}, ResponseHead{200}, ResponseHead{200}, ResponseHead{200}};
  world.start();
  // A round takes 2.5 s: an event 500 ms after connecting, the end at the same instant and the
  // reconnect 2 s later. The delay stays at 2 s because each attempt succeeds.
  for (int i = 0; i < 4; ++i) {
    world.at(world.now() + 500ms, notification());
    world.at(world.now(), StreamEnd{});
    world.run_until(world.now() + 2s);
  }
  EXPECT_EQ(world.times<Connect>(), (Times{0s, 2500ms, 5s, 7500ms, 10s}));
  EXPECT_EQ(world.shown().size(), 4u);
  EXPECT_EQ(world.log_times(kConnected).size(), 5u);
}

// The two session checks. `connected` is the header the stream was opened with, `now` what a read
// finds when the check runs.
struct CheckCase {
  std::string name;
  std::string connected;
  std::optional<std::string> now;
  // The check at an event also counts a completely empty store as a change, whatever the stream
  // was opened with.
  bool changed_at_event;
  // The check at silence compares only the session value, so a stream opened without a session
  // stays open when the remaining cookies vanish.
  bool changed_at_silence;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// std::nullopt is a store without any cookies, while "theme=dark" is one without a session. A
// session cookie with an empty value is a third state and differs from a missing one. The two
// checks disagree in just one row, all_cookies_gone_opened_without_session.
const CheckCase kCheckCases[] = {
    {"unchanged_session_other_cookies_changed", kSignedIn, "tidewell_session=s1; lang=en", false, false},
    {"account_switched", kSignedIn, "theme=dark; tidewell_session=s2", true, true},
    {"session_cookie_removed", kSignedIn, "theme=dark", true, true},
    {"all_cookies_gone", kSignedIn, std::nullopt, true, true},
    {"all_cookies_gone_opened_without_session", "theme=dark", std::nullopt, true, false},
    {"still_without_session", "theme=dark", "lang=en", false, false},
    {"session_appeared", "theme=dark", "theme=dark; tidewell_session=s1", true, true},
    {"empty_session_differs_from_none", "tidewell_session=", "theme=dark", true, true},
    {"empty_session_unchanged", "tidewell_session=", "tidewell_session=", false, false},
};

class SessionCheckTest : public testing::TestWithParam<CheckCase> {
 protected:
  // Opens the stream at 0 s and then changes the cookie store.
  void open(World& world) {
    world.cookies = GetParam().connected;
    // The second answer is for the reconnect that follows a changed session.
    world.answers = {ResponseHead{200}, ResponseHead{200}};
    world.start();
    ASSERT_EQ(world.log_times(kConnected), Times{0s});
    // Changed only once the stream is open, so the client has remembered the session of the
    // earlier header.
    world.cookies = GetParam().now;
  }
};

// Tries the two comparisons directly, without a client; the two tests below run the same rows
// through the whole connection logic.
TEST_P(SessionCheckTest, Functions) {
  const std::optional<std::string> connected = session_value(GetParam().connected);
  EXPECT_EQ(session_changed_at_event(GetParam().now, connected), GetParam().changed_at_event);
  EXPECT_EQ(session_changed_at_silence(GetParam().now, connected), GetParam().changed_at_silence);
}

TEST_P(SessionCheckTest, AtANotificationEvent) {
  World world;
  open(world);
  world.at(10s, notification());
  world.run_until(13s);
  // The event at 10 s causes one read. A change closes the stream, and the attempt 2 s later reads
  // the store again.
  EXPECT_EQ(world.times<ReadCookies>(), (GetParam().changed_at_event ? Times{0s, 10s, 12s} : Times{0s, 10s}));
  if (GetParam().changed_at_event) {
    // The event that revealed the change is not shown; the next attempt uses the new cookies.
    EXPECT_TRUE(world.shown().empty());
    EXPECT_EQ(world.log_times(kSessionChanged), Times{10s});
    EXPECT_EQ(world.times<CloseStream>(), Times{10s});
    if (GetParam().now) {
      ASSERT_EQ(world.connects().size(), 2u);
      // The whole new header is sent, not just its session cookie.
      EXPECT_EQ(world.connects()[1].cookie_header, *GetParam().now);
    } else {
      // With no cookies left the attempt at 12 s ends at the read, without a connection.
      EXPECT_EQ(world.log_times(kNoCookies), Times{12s});
    }
  } else {
    EXPECT_EQ(world.shown(), (std::vector<NotificationPayload>{{"Standup", "in 5 minutes"}}));
    EXPECT_TRUE(world.log_times(kSessionChanged).empty());
    EXPECT_TRUE(world.times<CloseStream>().empty());
  }
}

TEST_P(SessionCheckTest, AfterAMinuteOfSilence) {
  World world;
  open(world);
  world.run_until(150s);
  if (GetParam().changed_at_silence) {
    EXPECT_EQ(world.log_times(kSessionChanged), Times{60s});
    EXPECT_EQ(world.times<CloseStream>(), Times{60s});
    // The third read, after those at 0 s and 60 s, belongs to the reconnect. Later reads are not
    // compared, as they depend on whether the row still has cookies to connect with.
    EXPECT_EQ(world.times<ReadCookies>().at(2), 62s);
  } else {
    EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 60s, 120s}));
    EXPECT_TRUE(world.logs().size() == 1u);  // only "connected"
    EXPECT_TRUE(world.times<CloseStream>().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SessionCheckTest, testing::ValuesIn(kCheckCases),
                         [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

TEST(StreamClient, OnlyTheExactNotificationTypeIsHandled) {
  // Another letter case, a trailing space or a plural already makes a different type; the
  // comparison does not trim or fold.
  for (const std::string type : {"Notification", "NOTIFICATION", "notification ", "notifications", "message", ""}) {
    SCOPED_TRACE(type);
    World world;
    world.cookies = kSignedIn;
    world.answers = {ResponseHead{200}};
    world.start();
    world.at(30s, ServerSentEvent{type, kPayload, {}});
    world.run_until(100s);
    EXPECT_TRUE(world.shown().empty());
    EXPECT_EQ(world.logs().size(), 1u);  // only "connected"
    // No cookie read for the event; it restarts the quiet minute, so the check comes at 90 s.
    EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 90s}));
  }
}

TEST(StreamClient, BadPayloadIsLoggedAndTheStreamStaysOpen) {
  World world;
  world.cookies = kSignedIn;
  world.answers = {ResponseHead{200}};
  world.start();
  world.at(5s, notification("not json"));
  world.at(6s, notification(R"({"title":"A"})"));
  // An array of two strings is a valid payload, so this one is shown and not logged.
  world.at(7s, notification(R"(["A","B"])"));
  world.run_until(30s);
  const Times warned = world.log_times(kBadPayload);
  EXPECT_EQ(warned, (Times{5s, 6s}));
  for (const Logged& l : world.logs()) {
    if (l.message != kBadPayload) continue;
    EXPECT_EQ(l.level, log::Level::Warn);
    EXPECT_EQ(l.field_name, "error");
    EXPECT_NE(l.field_value.find(" at line 1 column "), std::string::npos) << l.field_value;
  }
  // Index 2 is the payload of 6 s: the "connected" line and the warning of 5 s come before it.
  EXPECT_NE(world.logs()[2].field_value.find("missing field `body`"), std::string::npos);
  EXPECT_EQ(world.shown(), (std::vector<NotificationPayload>{{"A", "B"}}));
  EXPECT_TRUE(world.times<CloseStream>().empty());
  // A notification costs a cookie read even when its payload turns out to be bad.
  EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 5s, 6s, 7s}));
}

TEST(StreamClient, QuietStreamIsCheckedEveryMinuteUntilTheReadTimesOut) {
  World world;
  world.cookies = kSignedIn;
  world.answers = {ResponseHead{200}};
  world.start();
  world.run_until(200s);
  EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 60s, 120s, 180s}));
  // Each check arms the timer for the next one, so the quiet minutes follow on without a gap.
  EXPECT_EQ(world.times<StartTimer>(), (Times{0s, 60s, 120s, 180s}));
  world.at(210s, StreamError{"operation timed out after 90000 milliseconds"});
  world.run_until(212s);
  EXPECT_EQ(world.log_times(kEnded), Times{210s});
  EXPECT_EQ(world.times<Connect>(), (Times{0s, 212s}));
}

TEST(StreamClient, CookieHeaderWithAControlCharacterIsNeverSent) {
  World world;
  // Sent as it is, the line break would end the cookie header and turn the rest into a header of
  // its own.
  world.cookies = "tidewell_session=s3cr3t\r\nX-Injected: 1";
  world.start();
  world.run_until(10s);
  EXPECT_TRUE(world.connects().empty());
  // Logged as a failed connection and backed off like one, although no Connect action was issued.
  EXPECT_EQ(world.log_times(kConnectFailed), (Times{0s, 2s, 6s}));
  const Logged first = world.logs().at(0);
  EXPECT_EQ(first.level, log::Level::Warn);
  EXPECT_EQ(first.field_name, "error");
  EXPECT_EQ(first.field_value.find("s3cr3t"), std::string::npos);
}

TEST(StreamClient, ItemsArrivingDuringACheckAreHandledAfterItInOrder) {
  World world;
  world.cookies = kSignedIn;
  world.answers = {ResponseHead{200}};
  world.start();
  // Set only after start(), so that the read for opening the stream was answered at once.
  world.hold_cookie_reads = true;
  // This event starts a check; the three items after it have to wait for the answer.
  world.at(5s, notification(R"(["first","1"])"));
  world.at(5s, ServerSentEvent{"message", "ignored", {}});
  world.at(5s, notification(R"(["second","2"])"));
  world.at(5s, StreamEnd{});
  EXPECT_TRUE(world.shown().empty());
  world.answer_cookie_read();
  EXPECT_EQ(world.shown(), (std::vector<NotificationPayload>{{"first", "1"}}));
  // The first answer releases the queue only up to "second", which needs a check of its own. The
  // "message" event is dropped on the way, and the end of the stream goes on waiting behind
  // "second".
  EXPECT_TRUE(world.times<CloseStream>().empty());
  world.answer_cookie_read();
  EXPECT_EQ(world.shown(), (std::vector<NotificationPayload>{{"first", "1"}, {"second", "2"}}));
  EXPECT_EQ(world.times<CloseStream>(), Times{5s});
  EXPECT_TRUE(world.logs().size() == 1u);  // a clean end logs nothing
}

TEST(StreamClient, SessionChangeDropsWhatArrivedDuringTheCheck) {
  World world;
  world.cookies = kSignedIn;
  world.answers = {ResponseHead{200}};
  world.start();
  world.hold_cookie_reads = true;
  world.at(5s, notification(R"(["first","1"])"));
  world.at(5s, notification(R"(["second","2"])"));
  world.at(5s, StreamError{"connection reset"});
  // The answer given next reports the new session, although the read was asked for under the old
  // one.
  world.cookies = "tidewell_session=s2";
  world.answer_cookie_read();
  EXPECT_TRUE(world.shown().empty());
  EXPECT_EQ(world.log_times(kSessionChanged), Times{5s});
  // The error was waiting behind the check and went with the closed stream, so it is not logged as
  // an end.
  EXPECT_TRUE(world.log_times(kEnded).empty());
  // Items of the closed stream that the driver still had are ignored.
  world.at(5s, notification(R"(["late","x"])"));
  // The attempt at 7 s needs its cookie read answered.
  world.hold_cookie_reads = false;
  world.run_until(7s);
  EXPECT_TRUE(world.shown().empty());
  EXPECT_EQ(world.times<Connect>(), (Times{0s, 7s}));
}

TEST(StreamClient, QuietTimeoutDoesNotInterruptACheck) {
  World world;
  world.cookies = kSignedIn;
  world.answers = {ResponseHead{200}};
  world.start();
  world.hold_cookie_reads = true;
  world.at(30s, notification());
  world.run_until(200s);  // the quiet timer armed at 0 s would fire at 60 s
  // No second read was asked for at 60 s, even though the first was still open.
  EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 30s}));
  world.answer_cookie_read();
  world.hold_cookie_reads = false;
  world.run_until(300s);
  EXPECT_EQ(world.shown().size(), 1u);
  // The quiet minute starts over when the check ends at 200 s, hence the next read at 260 s.
  EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 30s, 260s}));
}

TEST(StreamClient, TheServiceBackEndsTheBackOffAndItStartsAgain) {
  World world;
  world.cookies = kSignedIn;
  world.answers = {ConnectFailed{"refused"}, ConnectFailed{"refused"}, ConnectFailed{"refused"},
                   ConnectFailed{"refused"}, ResponseHead{200}};
  world.start();                 // attempts at 0, 2 and 6 s; the next would be at 14 s
  world.at(9s, ServiceBack{});   // at once instead, and 2 s after it fails
  world.at(20s, ServiceBack{});  // connected: nothing to do
  world.run_until(40s);
  // There is no attempt at 14 s: the early one took the place of the pending wait. Its failure is
  // followed by 2 s again and not by the 8 s the back-off had reached.
  EXPECT_EQ(world.times<Connect>(), (Times{0s, 2s, 6s, 9s, 11s}));
}

TEST(StreamClient, InputsThatDoNotFitTheStateAreIgnored) {
  World world;
  world.start();  // signed out: waiting 2 s
  StreamClient& client = world.client();
  // Within the 2 s wait, before its timer is due.
  const StreamClock::time_point t{1s};
  // These inputs go to the client directly and not through the world, so that the returned actions
  // can be seen to be empty.
  EXPECT_TRUE(client.handle(ResponseHead{200}, t).empty());
  EXPECT_TRUE(client.handle(ConnectFailed{"x"}, t).empty());
  EXPECT_TRUE(client.handle(notification(), t).empty());
  EXPECT_TRUE(client.handle(StreamEnd{}, t).empty());
  EXPECT_TRUE(client.handle(CookiesRead{kSignedIn}, t).empty());
  // An id that does not belong to the pending timer must not end the wait early.
  EXPECT_TRUE(client.handle(TimerFired{12345}, t).empty());
  world.run_until(2s);
  // The wait survived the stray inputs and ended on time.
  EXPECT_EQ(world.times<ReadCookies>(), (Times{0s, 2s}));
  StreamClient unstarted;
  EXPECT_TRUE(unstarted.handle(CookiesRead{kSignedIn}, t).empty());
}

TEST(StreamClient, NoLogLineCarriesTheCookieHeaderOrTheSessionValue) {
  World world;
  world.cookies = "other=c00kie; tidewell_session=s3cr3t";
  // The attempts fall at 0, 2, 6 and 10 s: a refusal, a 401, a stream that breaks at 8 s and a
  // second stream.
  world.answers = {ConnectFailed{"refused"}, ResponseHead{401}, ResponseHead{200}, ResponseHead{200}};
  world.start();
  world.run_until(6s);
  world.at(7s, notification("{"));
  world.at(8s, StreamError{"reset"});
  world.run_until(10s);
  // The line break makes the header unfit to send, so the attempts at 13 s and 17 s fail with an
  // error about the very cookies that must not be quoted.
  world.cookies = "other=c00kie; tidewell_session=s3cr3t\n";
  world.at(11s, StreamEnd{});
  world.run_until(20s);
  EXPECT_EQ(world.log_times(kConnectFailed), (Times{0s, 13s, 17s}));
  const std::vector<Logged> logs = world.logs();
  // Makes sure that the loop below has lines of several kinds to look at and does not pass on an
  // empty log.
  EXPECT_GE(logs.size(), 7u);
  for (const Logged& l : logs) {
    EXPECT_EQ(l.field_value.find("s3cr3t"), std::string::npos) << l.message;
    EXPECT_EQ(l.field_value.find("c00kie"), std::string::npos) << l.message;
  }
}

}  // namespace
}  // namespace tidewell::notifications
