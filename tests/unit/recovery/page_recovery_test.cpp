/*
 * Drives PageRecovery as a pure state machine: an input and a time go in, a list of actions comes
 * out, and the test compares that list. The scenarios give each step an offset on a made-up clock,
 * so waits of a minute take no real time, and render turns the actions into short strings that can
 * be compared and read in a failure. What those strings leave out, such as the headline, the
 * details and the countdown's start, is checked in WhatTheErrorPageSays. The bare back-off figures
 * have a table of their own at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/identity.h"
#include "recovery/error_page.h"
#include "recovery/page_recovery.h"

namespace tidewell::recovery {
namespace {

using namespace std::chrono_literals;

// Globals in one source file are initialised in the order they are defined, so this must stay
// above kCalendar and kOther, which are built from it.
const std::string kOrigin(config::kServiceOrigin);
const std::string kCalendar = kOrigin + "/calendar";
const std::string kOther = kOrigin + "/other";

// One input at a time offset from the start, and the actions it must give, written compactly.
struct Step {
  // Counted from the start of the scenario, not from the step before. Several steps may share an
  // offset when one thing follows another at once, such as the cancellation reported at 30 s for a
  // load stopped at 30 s.
  Clock::duration at;
  // Timers are inputs too: RetryDue and ResponseOverdue are fed in by hand, so a scenario can
  // deliver one late, after it was cancelled, and check that nothing comes of it.
  Input input;
  // Compared in full and in order. An empty list is a real expectation: the input must be ignored,
  // as with a RetryDue that arrives at 9 s after the page came back at 8 s.
  std::vector<std::string> expected;
};

// Leaves out the headline, details and retry_in of ShowErrorPage, so a scenario doesn't notice a
// change in those. The kinds of action are tried one after the other and whatever is left is taken
// for a LogLine; a new kind of action needs a branch above that point, or std::get throws
// std::bad_variant_access.
std::string render(const Action& action) {
  if (const auto* show = std::get_if<ShowErrorPage>(&action)) {
    return std::string("show ") + (show->retrying ? "retrying " : "") + show->retry_url + " | " + show->reason;
  }
  if (const auto* load = std::get_if<Load>(&action)) return "load " + load->url;
  // count() gives the number in the delay's own unit, and the expected "retry in 2" stands for two
  // seconds. If the type changed to milliseconds the scenarios would read 2000 and fail.
  if (const auto* retry = std::get_if<ScheduleRetry>(&action))
    return "retry in " + std::to_string(retry->delay.count());
  if (std::holds_alternative<CancelRetry>(action)) return "cancel retry";
  if (const auto* watch = std::get_if<WatchResponse>(&action))
    return "watch response " + std::to_string(watch->timeout.count());
  if (std::holds_alternative<StopWatching>(action)) return "stop watching";
  if (std::holds_alternative<StopLoad>(action)) return "stop load";
  const auto& line = std::get<LogLine>(action);
  // Levels other than Warn come out as INFO, so an expected "INFO" tells a line apart from a
  // warning but does not prove its exact level.
  std::string text = (line.level == log::Level::Warn ? "WARN " : "INFO ") + std::string(line.message);
  // Empty parts are left out, which is why the lines about an ended process have an error but no
  // address, and "page loaded again" has an address but no error.
  if (!line.url.empty()) text += " url=" + line.url;
  if (!line.error.empty()) text += " error=" + line.error;
  return text;
}

struct Case {
  std::string name;
  std::vector<Step> steps;
};

// The most common failure in the scenarios. Its text is the low-level message that goes to the log
// as error=, while the error page gets the plain_reason for LoadError::Refused; the expected lists
// keep the two apart.
LoadFailed refused(const std::string& url) { return LoadFailed{url, LoadError::Refused, "Connection refused"}; }

// Taken from plain_reason, so the wording of a reason can change without touching the scenarios.
// They check that the right kind of error reaches the page, not how it is phrased.
const std::string kRefusedReason(plain_reason(LoadError::Refused));
const std::string kTimedOutReason(plain_reason(LoadError::TimedOut));
const std::string kCancelledReason(plain_reason(LoadError::Cancelled));
// Written out because an ended process is not a LoadError and has no plain_reason here; changing
// this sentence in the state machine means changing it here as well.
const std::string kCrashReason = "The page stopped working unexpectedly.";

// The rules the load scenarios hold: a streak of failures logs one warning and ends with one info
// line, when a service page is committed. In between, the error page is shown again if the address
// or the reason changes, as when "refused" turns into "no network"; the same failure twice only
// schedules the next retry. The waits go 2, 4, 8, 16 and then 30 s. A returning network starts
// them again at 2 s, while focusing the window tries at once but keeps the place reached, since
// focus says nothing about the connection.
TEST(PageRecovery, Scenarios) {
  // Serves both as an input, when the web view reports that it committed or started the error
  // page, and as the last address of a process that ended there. Committing it must not end the
  // streak, though it is a page that loaded.
  const std::string error_page(kErrorPageAddress);
  // Ended processes are counted apart from failed loads. The first end reloads at once; further
  // ends in a row wait 2, 4, 8, 16 and 30 s. Being up for 30 s makes the next end a first one
  // again: committed at 47 s and ended at 77 s reloads at once, but committed at 1 s and ended at
  // 30 s, after 29 s, shows the error page. CancelRetry may come when no retry is pending, as at
  // the second end at 1 s, so whoever carries out the actions must accept that. WatchResponse may
  // likewise replace a watch already running.
  const Case cases[] = {
      {"a failure streak warns once, backs off and ends with one info line",
       {
           {0s,
            refused(kCalendar),
            {"WARN page load failed url=" + kCalendar + " error=Connection refused",
             "show retrying " + kCalendar + " | " + kRefusedReason, "retry in 2"}},
           {0s, PageCommitted{error_page}, {}},
           {2s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           // The error page still shows: it is not shown again.
           {3s, refused(kCalendar), {"stop watching", "retry in 4"}},
           {7s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {8s, PageCommitted{kCalendar}, {"stop watching", "cancel retry", "INFO page loaded again url=" + kCalendar}},
           {9s, RetryDue{}, {}},
           {10s,
            refused(kOther),
            {"WARN page load failed url=" + kOther + " error=Connection refused",
             "show retrying " + kOther + " | " + kRefusedReason, "retry in 2"}},
       }},
      {"the network coming back retries at once and restarts the back-off",
       {
           {0s, NetworkAvailable{}, {}},
           {0s,
            refused(kCalendar),
            {"WARN page load failed url=" + kCalendar + " error=Connection refused",
             "show retrying " + kCalendar + " | " + kRefusedReason, "retry in 2"}},
           {2s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {2s, refused(kCalendar), {"stop watching", "retry in 4"}},
           {3s, NetworkAvailable{}, {"cancel retry", "load " + kCalendar, "watch response 30"}},
           {3s,
            LoadFailed{kCalendar, LoadError::NoNetwork, "unreachable"},
            {"stop watching", "show retrying " + kCalendar + " | " + std::string(plain_reason(LoadError::NoNetwork)),
             "retry in 2"}},
       }},
      {"focusing the window tries at once and keeps the back-off, which stops growing at 30 s",
       {
           {0s, WindowFocused{}, {}},
           {0s,
            refused(kCalendar),
            {"WARN page load failed url=" + kCalendar + " error=Connection refused",
             "show retrying " + kCalendar + " | " + kRefusedReason, "retry in 2"}},
           {1s, WindowFocused{}, {"cancel retry", "load " + kCalendar, "watch response 30"}},
           {1s, refused(kCalendar), {"stop watching", "retry in 4"}},
           {2s, WindowFocused{}, {"cancel retry", "load " + kCalendar, "watch response 30"}},
           {2s, refused(kCalendar), {"stop watching", "retry in 8"}},
           {3s, WindowFocused{}, {"cancel retry", "load " + kCalendar, "watch response 30"}},
           {3s, refused(kCalendar), {"stop watching", "retry in 16"}},
           {4s, WindowFocused{}, {"cancel retry", "load " + kCalendar, "watch response 30"}},
           {4s, refused(kCalendar), {"stop watching", "retry in 30"}},
           {5s, WindowFocused{}, {"cancel retry", "load " + kCalendar, "watch response 30"}},
           {5s, refused(kCalendar), {"stop watching", "retry in 30"}},
           {6s, PageCommitted{kCalendar}, {"cancel retry", "INFO page loaded again url=" + kCalendar}},
           {7s, WindowFocused{}, {}},
       }},
      {"the latest failed page is the one retried; a reload of the error page tries it now",
       {
           {0s,
            refused(kCalendar),
            {"WARN page load failed url=" + kCalendar + " error=Connection refused",
             "show retrying " + kCalendar + " | " + kRefusedReason, "retry in 2"}},
           {1s,
            LoadFailed{kOther, LoadError::TimedOut, "timed out"},
            {"show retrying " + kOther + " | " + std::string(plain_reason(LoadError::TimedOut)), "retry in 4"}},
           {2s, ErrorPageRequested{}, {"cancel retry", "load " + kOther, "watch response 30"}},
       }},
      {"a load with no response head in 30 s is stopped, counts as timed out and is retried",
       {
           {0s, LoadStarted{kCalendar}, {"watch response 30"}},
           {30s,
            ResponseOverdue{},
            {"stop load", "WARN page load failed url=" + kCalendar + " error=no response within 30 s",
             "show retrying " + kCalendar + " | " + kTimedOutReason, "retry in 2"}},
           // Stopping it reports a cancellation: the same failure, not a second one.
           {30s, LoadFailed{kCalendar, LoadError::Cancelled, "Load request cancelled"}, {}},
           {30s, LoadStarted{error_page}, {}},
           {30s, PageCommitted{error_page}, {}},
           {32s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {32s, LoadStarted{kCalendar}, {"watch response 30"}},
           {62s, ResponseOverdue{}, {"stop load", "retry in 4"}},
           {66s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {66s, LoadStarted{kCalendar}, {"watch response 30"}},
           {67s, ResponseStarted{}, {"stop watching"}},
           {67s, PageCommitted{kCalendar}, {"cancel retry", "INFO page loaded again url=" + kCalendar}},
           {97s, ResponseOverdue{}, {}},
       }},
      {"a retry the web view never starts is stopped at the time-out and tried again",
       {
           {0s,
            refused(kCalendar),
            {"WARN page load failed url=" + kCalendar + " error=Connection refused",
             "show retrying " + kCalendar + " | " + kRefusedReason, "retry in 2"}},
           {2s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {32s,
            ResponseOverdue{},
            {"stop load", "show retrying " + kCalendar + " | " + kTimedOutReason, "retry in 4"}},
           {36s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
       }},
      {"a cancelled load of a service page is a failure, and only a service document ends the streak",
       {
           {0s, LoadStarted{kCalendar}, {"watch response 30"}},
           {10s,
            LoadFailed{kCalendar, LoadError::Cancelled, "Operation was cancelled"},
            {"stop watching", "WARN page load failed url=" + kCalendar + " error=Operation was cancelled",
             "show retrying " + kCalendar + " | " + kCancelledReason, "retry in 2"}},
           {12s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {12s, LoadStarted{kCalendar}, {"watch response 30"}},
           {13s, ResponseStarted{}, {"stop watching"}},
           {14s, LoadFailed{kCalendar, LoadError::Cancelled, "Operation was cancelled"}, {"retry in 4"}},
           {18s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {18s, LoadStarted{kCalendar}, {"watch response 30"}},
           {19s,
            PageCommitted{kCalendar},
            {"stop watching", "cancel retry", "INFO page loaded again url=" + kCalendar}},
       }},
      {"a load that another replaces, the policy stops or a download takes is no failure",
       {
           {0s, LoadStarted{kCalendar}, {"watch response 30"}},
           {1s, LoadStarted{kOther}, {"watch response 30"}},
           {2s, LoadStopped{}, {"stop watching"}},
           {3s, LoadFailed{kOther, LoadError::Cancelled, "Load request cancelled"}, {}},
           {4s, LoadStarted{kCalendar}, {"watch response 30"}},
           {5s, LoadStarted{"https://elsewhere.test/"}, {"stop watching"}},
           {40s, ResponseOverdue{}, {}},
       }},
      {"pages other than the service's are not ours",
       {
           {0s, refused("https://elsewhere.test/x"), {}},
           {0s, refused("https://sub." + std::string(config::kServiceHost) + "/calendar"), {}},
           {0s, refused("http://" + std::string(config::kServiceHost) + "/calendar"), {}},
           {0s, refused("about:blank"), {}},
           {0s, refused("not a url"), {}},
           {0s, ErrorPageRequested{}, {}},
           {0s, PageCommitted{kCalendar}, {}},
           {0s, LoadStarted{"https://elsewhere.test/x"}, {}},
           {31s, ResponseOverdue{}, {}},
       }},
      {"the claim page's code stays out of the log",
       {
           {0s,
            refused(kOrigin + "/auth/desktop/claim?code=secret"),
            {"WARN page load failed url=" + kOrigin + "/auth/desktop/claim?code=REDACTED error=Connection refused",
             "show retrying " + kOrigin + "/auth/desktop/claim?code=secret | " + kRefusedReason, "retry in 2"}},
           {1s,
            PageCommitted{kOrigin + "/auth/desktop/claim?code=secret"},
            {"cancel retry", "INFO page loaded again url=" + kOrigin + "/auth/desktop/claim?code=REDACTED"}},
       }},
      {"a certificate error is shown as such and retried like any failure",
       {
           {0s,
            LoadFailed{kCalendar, LoadError::Certificate, "TLS certificate error: unknown authority"},
            {"WARN page load failed url=" + kCalendar + " error=TLS certificate error: unknown authority",
             "show retrying " + kCalendar + " | " + std::string(plain_reason(LoadError::Certificate)), "retry in 2"}},
       }},
      {"the web process is brought back at once; an end within 30 s of that shows the error page and backs off",
       {
           {0s,
            WebProcessEnded{ProcessEnd::Crashed, kOther + "#day"},
            {"WARN web view process ended error=crashed", "load " + kOther + "#day", "watch response 30"}},
           {1s, PageCommitted{kOther}, {"stop watching"}},
           {30s,
            WebProcessEnded{ProcessEnd::MemoryLimit, kOther},
            {"WARN web view process ended error=exceeded its memory limit", "cancel retry",
             "show retrying " + kOther + " | " + kCrashReason, "retry in 2"}},
           // Neither the network nor the window's focus cuts the wait short.
           {31s, NetworkAvailable{}, {}},
           {31s, WindowFocused{}, {}},
           {32s, RetryDue{}, {"load " + kOther, "watch response 30"}},
           // Back, and down again within 30 s: the next wait is longer.
           {33s, PageCommitted{kOther}, {"stop watching", "cancel retry"}},
           {40s,
            WebProcessEnded{ProcessEnd::Crashed, kOther},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kOther + " | " + kCrashReason, "retry in 4"}},
           {44s, RetryDue{}, {"load " + kOther, "watch response 30"}},
           // An end before the page is back counts as one in a row too.
           {45s,
            WebProcessEnded{ProcessEnd::Crashed, kOther},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kOther + " | " + kCrashReason, "retry in 8"}},
           // "Try again" loads the page at once; its success ends the streak without an info
           // line, as no load had failed.
           {46s, ErrorPageRequested{}, {"cancel retry", "load " + kOther, "watch response 30"}},
           {47s, PageCommitted{kOther}, {"stop watching", "cancel retry"}},
           {48s, RetryDue{}, {}},
           // Up for 30 s: the next end is a first one again.
           {77s,
            WebProcessEnded{ProcessEnd::Crashed, kOther},
            {"WARN web view process ended error=crashed", "load " + kOther, "watch response 30"}},
       }},
      {"a page that takes its process down each time it loads is retried ever less often, never left",
       {
           {0s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "load " + kCalendar, "watch response 30"}},
           {1s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kCalendar + " | " + kCrashReason, "retry in 2"}},
           {3s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {4s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kCalendar + " | " + kCrashReason, "retry in 4"}},
           {8s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {9s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kCalendar + " | " + kCrashReason, "retry in 8"}},
           {17s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {18s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kCalendar + " | " + kCrashReason, "retry in 16"}},
           {34s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {35s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kCalendar + " | " + kCrashReason, "retry in 30"}},
           {65s, RetryDue{}, {"load " + kCalendar, "watch response 30"}},
           {66s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kCalendar + " | " + kCrashReason, "retry in 30"}},
       }},
      {"a process end outside the window is brought back each time; ends on request are only logged",
       {
           {0s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "load " + kCalendar, "watch response 30"}},
           {1s, PageCommitted{kCalendar}, {"stop watching"}},
           {31s,
            WebProcessEnded{ProcessEnd::Crashed, kCalendar},
            {"WARN web view process ended error=crashed", "load " + kCalendar, "watch response 30"}},
           {32s,
            WebProcessEnded{ProcessEnd::ByRequest, kCalendar},
            {"WARN web view process ended error=ended on request"}},
       }},
      {"a process that ends on no service page brings back the start page",
       {
           {0s,
            WebProcessEnded{ProcessEnd::Crashed, "about:blank"},
            {"WARN web view process ended error=crashed", "load " + std::string(config::kStartUrl),
             "watch response 30"}},
       }},
      {"a process that ends while a load failure shows retries the failed page",
       {
           {0s,
            refused(kOther),
            {"WARN page load failed url=" + kOther + " error=Connection refused",
             "show retrying " + kOther + " | " + kRefusedReason, "retry in 2"}},
           {1s,
            WebProcessEnded{ProcessEnd::Crashed, error_page},
            {"WARN web view process ended error=crashed", "load " + kOther, "watch response 30"}},
           // The error page went with the process: it is shown again.
           {1s, refused(kOther), {"stop watching", "show retrying " + kOther + " | " + kRefusedReason, "retry in 4"}},
           {2s,
            WebProcessEnded{ProcessEnd::Crashed, error_page},
            {"WARN web view process ended error=crashed", "cancel retry",
             "show retrying " + kOther + " | " + kCrashReason, "retry in 2"}},
           // A load that fails after that starts a load-failure streak of its own.
           {5s,
            refused(kOther),
            {"WARN page load failed url=" + kOther + " error=Connection refused",
             "show retrying " + kOther + " | " + kRefusedReason, "retry in 2"}},
       }},
  };
  for (const Case& c : cases) {
    // A new object for each scenario, because the streaks, the page to retry and the count of
    // ended processes live in it and would carry over into the next one.
    PageRecovery recovery;
    // The clock's epoch. Since scenarios begin at offset zero, a first end at 0 s also checks that
    // an unset time isn't mistaken for an earlier end that has just happened.
    const Clock::time_point start{};
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      std::vector<std::string> got;
      // The time is handed in with the input, so the 30 s window after a crash can be tested to
      // the second without sleeping. The steps must be fed in order to the same object, as what
      // one step returns depends on those before it.
      for (const Action& action : recovery.handle(step.input, start + step.at)) got.push_back(render(action));
      // A mismatch doesn't stop the scenario, and later steps then run from a state that may
      // already be off. Look at the first step reported for a name; the numbers start at 0.
      EXPECT_EQ(got, step.expected) << c.name << ", step " << i;
    }
  }
}

// Covers the fields that render drops. The reason explains the failure in plain words, while
// details carries the transport's message unchanged, so both a user and a bug report get something
// to go on.
TEST(PageRecovery, WhatTheErrorPageSays) {
  struct Case {
    std::string name;
    Input input;
    std::string headline;
    std::string details;
    bool retrying;
    std::chrono::seconds retry_in;
  };
  // Every row is the first failure of a new PageRecovery, so each one expects a retry after 2 s
  // whatever the kind of error. An untrusted certificate is no exception: it gets its own headline
  // but is retried like the rest.
  const Case cases[] = {
      {"nothing answers", refused(kCalendar), "Can't reach Tidewell", "Connection refused", true, 2s},
      {"offline", LoadFailed{kCalendar, LoadError::NoNetwork, "Network unreachable"}, "You're offline",
       "Network unreachable", true, 2s},
      {"the name does not resolve", LoadFailed{kCalendar, LoadError::HostNotFound, "Error resolving host"},
       "Can't find Tidewell", "Error resolving host", true, 2s},
      {"too slow", LoadFailed{kCalendar, LoadError::TimedOut, "Socket I/O timed out"}, "Tidewell is taking too long",
       "Socket I/O timed out", true, 2s},
      {"an untrusted certificate", LoadFailed{kCalendar, LoadError::Certificate, "TLS certificate error: expired"},
       "Can't connect to Tidewell securely", "TLS certificate error: expired", true, 2s},
      {"anything else", LoadFailed{kCalendar, LoadError::Other, "boom"}, "Can't load Tidewell", "boom", true, 2s},
  };
  for (const Case& c : cases) {
    PageRecovery recovery;
    // Kept in a variable because shown points into it; looping over the call's result directly
    // would leave that pointer dangling once the loop ended.
    const auto actions = recovery.handle(c.input, Clock::time_point{});
    const ShowErrorPage* shown = nullptr;
    for (const Action& action : actions) {
      // The page is searched for by kind and not by position, as the number of log lines around it
      // is not the point here. If there were two, the last would be the one checked.
      if (const auto* show = std::get_if<ShowErrorPage>(&action)) shown = show;
    }
    // Has to be an ASSERT, since the lines below read through the pointer. It also ends the whole
    // test, so a missing page in one row keeps the later rows from being checked.
    ASSERT_NE(shown, nullptr) << c.name;
    EXPECT_EQ(shown->headline, c.headline) << c.name;
    EXPECT_EQ(shown->details, c.details) << c.name;
    EXPECT_EQ(shown->retrying, c.retrying) << c.name;
    EXPECT_EQ(shown->retry_in, c.retry_in) << c.name;
  }

  // A page that took its process down twice in a row is retried by itself, after a countdown.
  PageRecovery recovery;
  // The result is dropped on purpose: the first end just reloads the page. This call is needed to
  // put the object in the state where the next end, one second later and with no page committed
  // between, counts as the second in a row.
  recovery.handle(WebProcessEnded{ProcessEnd::Crashed, kCalendar}, Clock::time_point{});
  const auto actions = recovery.handle(WebProcessEnded{ProcessEnd::Crashed, kCalendar}, Clock::time_point{} + 1s);
  // The error page comes second to last, right before the retry: log line, cancel retry, show,
  // schedule retry, so index 2 of 4. Another action added after the page would move it; get_if
  // then gives null and the assertion below stops the test.
  const auto* shown = std::get_if<ShowErrorPage>(&actions[actions.size() - 2]);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->headline, "Tidewell stopped working");
  // The page gets a full phrase, while the log line for the same end says just "crashed".
  EXPECT_EQ(shown->details, "the web view process crashed");
  EXPECT_TRUE(shown->retrying);
  EXPECT_EQ(shown->retry_in, 2s);
}

TEST(PageRecovery, RetryDelays) {
  // The wait doubles from 2 s for the first failure: 2, 4, 8, 16. The fifth would be 32 s and is
  // held at 30, where it stays. Zero failures gives the same 2 s as one. The large counts guard
  // the arithmetic: a delay got by shifting or doubling once per failure would overflow long
  // before 40, and adding one to ~0U wraps round to 0, which would bring the wait back down to 2
  // s.
  const struct {
    unsigned failures;
    long seconds;
  } cases[] = {{0, 2}, {1, 2}, {2, 4}, {3, 8}, {4, 16}, {5, 30}, {6, 30}, {7, 30}, {40, 30}, {~0U, 30}};
  for (const auto& c : cases) EXPECT_EQ(retry_delay(c.failures).count(), c.seconds) << c.failures;
}

}  // namespace
}  // namespace tidewell::recovery
