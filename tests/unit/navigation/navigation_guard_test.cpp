#include "navigation/navigation_guard.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <vector>

#include "config/identity.h"
#include "navigation/window_guard.h"
#include "support/decision_printers.h"

namespace tidewell::navigation {
namespace {

const std::string kOrigin(config::kServiceOrigin);
const std::string kHost(config::kServiceHost);

using E = NavigationEffect;
using S = NavigationStage;

struct Outcome {
  bool allow;
  E effect;
  std::string next;  // the URL loaded next (prepare hop or load instead), when there is one
};

// A listed frame origin of the tests' own, so the tables do not depend on the build's list.
constexpr std::array<std::string_view, 1> kListed{"https://weather.test"};

struct Case {
  std::string name;
  std::string input;
  Outcome requested;  // in a frame the engine does not name
  Outcome top_level;  // once the engine says it is the top-level document (redirect, response)
  bool in_frame;      // shown as an embedded frame's document
};

Outcome at(S stage, const url::Url& url, bool shell_load = false) {
  const NavigationDecision d = decide_navigation_at(stage, url, shell_load, kListed);
  std::string next;
  if (d.prepare_hop_url) next = d.prepare_hop_url->href();
  if (d.load_instead) next = d.load_instead->href();
  EXPECT_EQ(d.prepare_hop_url.has_value(), d.effect == E::StartPrepareHop);
  EXPECT_EQ(d.load_instead.has_value(), d.effect == E::LoadInstead);
  return {d.allow, d.effect, next};
}

void expect(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.allow, want.allow);
  EXPECT_EQ(got.effect, want.effect);
  EXPECT_EQ(got.next, want.next);
}

// The same answers whoever asks: no row depends on which document started the navigation.
TEST(NavigationGuard, Stages) {
  const Outcome go{true, E::None, ""};
  const Outcome noted{true, E::NoteUnlistedOrigin, ""};
  const Outcome open{false, E::OpenExternally, ""};
  const Outcome blocked{false, E::LogBlocked, ""};
  const Outcome claim_stopped{false, E::LogBlockedClaim, ""};
  const Case cases[] = {
      {"service page", kOrigin + "/calendar", go, go, true},
      {"service page on another port", "https://" + kHost + ":8443/x", go, go, true},
      {"another host", "https://elsewhere.test/x", noted, open, false},
      {"listed frame origin", "https://weather.test/widget", go, open, true},
      {"listed host on another port", "https://weather.test:8443/widget", noted, open, false},
      {"listed host over http", "http://weather.test/widget", noted, open, false},
      {"password smuggling another host",
       "https://" + kHost + ":x@elsewhere.test/evil",
       noted,
       {false, E::OpenExternally, ""},
       false},
      {"user-only userinfo on the service",
       "https://user@" + kHost + "/other",
       go,
       {false, E::LoadInstead, kOrigin + "/other"},
       false},
      {"password on the service, port, query and fragment kept",
       "https://u:p@" + kHost + ":8443/a?b#c",
       go,
       {false, E::LoadInstead, "https://" + kHost + ":8443/a?b#c"},
       false},
      {"trailing dot", "https://" + kHost + "./x", noted, open, false},
      {"http on the service", "http://" + kHost + "/calendar", noted, open, false},
      {"mail", "mailto:a@b.c?attach=/etc/passwd", go, open, false},
      {"Google sign-in start",
       kOrigin + "/oauth/google?next=x",
       go,
       {false, E::StartPrepareHop, kOrigin + "/auth/desktop/prepare?next=x"},
       true},
      {"desktop sign-in start", kOrigin + "/auth/desktop/start", go, open, true},
      {"sign-in claim", kOrigin + "/auth/desktop/claim?code=ATTACKER", claim_stopped, go, true},
      {"sign-in claim on another port", "https://" + kHost + ":8443/auth/desktop/claim?code=x", claim_stopped, go,
       true},
      {"prepare page", kOrigin + "/auth/desktop/prepare?next=x", {false, E::LogBlockedPrepareHop, ""}, go, true},
      {"claim spelled with an escape", kOrigin + "/auth/desktop/%63laim?code=x", claim_stopped, go, true},
      {"claim with a trailing slash", kOrigin + "/auth/desktop/claim/?code=x", claim_stopped, blocked, true},
      {"claim in another case", kOrigin + "/Auth/Desktop/Claim?code=x", claim_stopped, blocked, true},
      {"claim with a parameter", kOrigin + "/auth/desktop/claim;x=1?code=x", claim_stopped, blocked, true},
      {"Google start spelled with an escape",
       kOrigin + "/oauth/%67oogle?next=x",
       go,
       {false, E::StartPrepareHop, kOrigin + "/auth/desktop/prepare?next=x"},
       true},
      {"Google start in another case", kOrigin + "/OAuth/google", blocked, blocked, true},
      {"Google start after a repeated slash", kOrigin + "//oauth/google", blocked, blocked, true},
      {"desktop start spelled with an escape", kOrigin + "/auth/desktop/%73tart?flow=1", go, open, true},
      {"desktop start with a trailing slash", kOrigin + "/auth/desktop/start/", blocked, blocked, true},
      {"an encoded slash is no separator", kOrigin + "/auth/desktop%2Fstart", go, go, true},
      {"tel", "tel:+1555", blocked, blocked, false},
      {"data: a download or a document stopped at its response", "data:text/html,x", go, blocked, false},
      {"own scheme", "tidewell://auth?code=x", blocked, blocked, false},
      {"about:blank", "about:blank", go, go, true},
      {"about:srcdoc", "about:srcdoc", go, go, true},
      {"blob", "blob:" + kOrigin + "/u", go, go, true},
      {"listed origin's blob", "blob:https://weather.test/u", go, blocked, true},
      {"another origin's blob", "blob:https://elsewhere.test/u", go, blocked, false},
      {"javascript", "javascript:alert(1)", blocked, blocked, false},
      {"filesystem", "filesystem:" + kOrigin + "/temporary/x", blocked, blocked, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = url::Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    expect(at(S::Requested, *url), c.requested);
    expect(at(S::RedirectRequested, *url), c.requested);
    expect(at(S::TopLevelRedirect, *url), c.top_level);
    expect(at(S::TopLevelRequested, *url), c.top_level);
    expect(at(S::TopLevelResponse, *url), c.top_level);
    // A stopped load is never let through: the engine already stopped it.
    Outcome stopped = c.top_level;
    if (stopped.allow) stopped = blocked;
    expect(at(S::TopLevelStopped, *url), stopped);
    expect(at(S::TopLevelBlocked, *url), stopped);
    expect(at(S::FrameResponse, *url), c.in_frame ? go : Outcome{false, E::NoteUnlistedOrigin, ""});
    EXPECT_EQ(may_load_in_frame(*url, kListed), c.in_frame);
  }
}

Outcome ask(WindowGuard& guard, const std::string& input, S stage) {
  const NavigationDecision d = guard.decide(input, stage);
  std::string next;
  if (d.prepare_hop_url) next = d.prepare_hop_url->href();
  if (d.load_instead) next = d.load_instead->href();
  return {d.allow, d.effect, next};
}

// The claim loads only as the shell's own load of a claim a sign-in link gave: exactly that URL,
// never another code, again while its load is retried, and no more once another page is answered.
TEST(WindowGuard, OnlyTheShellsOwnClaimLoads) {
  const std::string claim = kOrigin + "/auth/desktop/claim?code=users-code";
  const std::string second = kOrigin + "/auth/desktop/claim?code=second";
  const std::string other = kOrigin + "/auth/desktop/claim?code=ATTACKER";
  const Outcome go{true, E::None, ""};
  const Outcome stopped{false, E::LogBlockedClaim, ""};
  WindowGuard guard(kListed);
  expect(ask(guard, claim, S::Requested), stopped);  // nothing awaited
  guard.expect_claim(*url::Url::parse(claim));
  guard.expect_claim(*url::Url::parse(second));  // two links in one announcement: both are the shell's
  expect(ask(guard, other, S::Requested), stopped);
  expect(ask(guard, other, S::RedirectRequested), stopped);
  expect(ask(guard, claim, S::Requested), go);
  expect(ask(guard, second, S::Requested), go);
  expect(ask(guard, claim, S::TopLevelResponse), go);  // the claim's own answer (a retry follows)
  expect(ask(guard, claim, S::Requested), go);
  expect(ask(guard, kOrigin + "/calendar", S::TopLevelResponse), go);  // signed in and redirected
  expect(ask(guard, claim, S::Requested), stopped);
  expect(ask(guard, second, S::Requested), stopped);
  // The claim's own URL spelled another way is never the shell's.
  guard.expect_claim(*url::Url::parse(claim));
  expect(ask(guard, kOrigin + "/auth/desktop/%63laim?code=users-code", S::Requested), stopped);
}

// The prepare page loads once, for the sign-in start the guard turned into it: a step back through
// history or a retry of it would start the browser's sign-in again.
TEST(WindowGuard, ThePreparePageLoadsOnlyForTheSignInStart) {
  const std::string prepare = kOrigin + "/auth/desktop/prepare?next=x";
  WindowGuard guard(kListed);
  expect(ask(guard, prepare, S::Requested), {false, E::LogBlockedPrepareHop, ""});
  expect(ask(guard, kOrigin + "/oauth/google?next=x", S::Requested), {true, E::None, ""});
  expect(ask(guard, kOrigin + "/oauth/google?next=x", S::TopLevelBlocked), {false, E::StartPrepareHop, prepare});
  expect(ask(guard, kOrigin + "/auth/desktop/prepare?next=other", S::Requested), {false, E::LogBlockedPrepareHop, ""});
  expect(ask(guard, prepare, S::Requested), {true, E::None, ""});
  expect(ask(guard, prepare, S::TopLevelResponse), {true, E::None, ""});
  expect(ask(guard, prepare, S::Requested), {false, E::LogBlockedPrepareHop, ""});
}

TEST(WindowGuard, AnUnlistedOriginIsNotedOncePerPage) {
  WindowGuard guard(kListed);
  const std::string frame = "https://elsewhere.test/frame";
  expect(ask(guard, frame, S::Requested), {true, E::NoteUnlistedOrigin, ""});
  expect(ask(guard, "https://elsewhere.test/other", S::Requested), {true, E::None, ""});
  expect(ask(guard, frame, S::FrameResponse), {false, E::None, ""});
  expect(ask(guard, kOrigin + "/calendar", S::TopLevelResponse), {true, E::None, ""});
  expect(ask(guard, frame, S::Requested), {true, E::NoteUnlistedOrigin, ""});
  expect(ask(guard, "not a url", S::Requested), {false, E::LogBlocked, ""});
}

// The content rules may stop a redirect the engine never reported as the top-level load's; the
// engine then names the load's first URL, and the guard decides the redirect that was stopped.
TEST(WindowGuard, AStoppedRedirectIsDecidedWithItsTarget) {
  WindowGuard guard(kListed);
  const std::string foreign = "https://elsewhere.test/after";
  expect(ask(guard, kOrigin + "/go", S::TopLevelStarted), {true, E::None, ""});
  expect(ask(guard, kOrigin + "/go", S::Requested), {true, E::None, ""});
  expect(ask(guard, foreign, S::RedirectRequested), {true, E::NoteUnlistedOrigin, ""});
  const NavigationDecision d = guard.decide(kOrigin + "/go", S::TopLevelBlocked);
  EXPECT_EQ(d.effect, E::OpenExternally);
  ASSERT_TRUE(d.subject);
  EXPECT_EQ(d.subject->href(), foreign);
  // Reported as a redirect first and refused there: its effect is not carried out again.
  expect(ask(guard, kOrigin + "/next", S::TopLevelStarted), {true, E::None, ""});
  expect(ask(guard, foreign, S::RedirectRequested), {true, E::None, ""});
  expect(ask(guard, foreign, S::TopLevelRedirect), {false, E::OpenExternally, ""});
  expect(ask(guard, foreign, S::TopLevelBlocked), {false, E::None, ""});
  // A redirect to a mail link is refused as a redirect and then reported as a load the engine
  // cannot show: the mail client opens once.
  expect(ask(guard, kOrigin + "/mail", S::TopLevelStarted), {true, E::None, ""});
  expect(ask(guard, "mailto:a@b.c", S::TopLevelRedirect), {false, E::OpenExternally, ""});
  expect(ask(guard, "mailto:a@b.c", S::TopLevelStopped), {false, E::None, ""});
  // A new load forgets the last one's redirects: its own stopped URL is what it names.
  expect(ask(guard, kOrigin + "/calendar", S::TopLevelStarted), {true, E::None, ""});
  expect(ask(guard, "https://other.test/x", S::TopLevelBlocked), {false, E::OpenExternally, ""});
}

TEST(NavigationGuard, CredentialsAreDropped) {
  const std::pair<std::string, std::string> cases[] = {
      {"https://user@" + kHost + "/x", kOrigin + "/x"},
      {"https://:pw@" + kHost + "/x", kOrigin + "/x"},
      {"https://a:b@elsewhere.test:8443/p?q#f", "https://elsewhere.test:8443/p?q#f"},
      {kOrigin + "/x", kOrigin + "/x"},
  };
  for (const auto& [input, expected] : cases) {
    const auto url = url::Url::parse(input);
    ASSERT_TRUE(url);
    EXPECT_EQ(without_credentials(*url).href(), expected) << input;
  }
}

}  // namespace
}  // namespace tidewell::navigation

namespace tidewell::navigation {
namespace {

// A request that is no navigation never reaches the claim, in any spelling; every other one goes.
TEST(WindowGuard, RequestsThatAreNoNavigation) {
  const std::pair<std::string, bool> cases[] = {
      {kOrigin + "/auth/desktop/claim?code=x", false}, {kOrigin + "/auth/desktop/%63laim?code=x", false},
      {kOrigin + "/AUTH/desktop/claim/", false},       {kOrigin + "/api/v1/events", true},
      {kOrigin + "/auth/desktop/prepare", true},       {"https://elsewhere.test/auth/desktop/claim", true},
  };
  for (const auto& [input, admitted] : cases) EXPECT_EQ(WindowGuard::admits_request(input), admitted) << input;
}

// Whether what starts at a time is the user's doing: only a click or key shortly before it, and the
// question spends nothing (a click that opened a link still counts for the download it started).
TEST(WindowGuard, TheUserActedOnlyShortlyAfterAClickOrKey) {
  using std::chrono::milliseconds;
  const WindowGuard::Clock::time_point t0{std::chrono::hours(1)};
  struct Case {
    const char* name;
    std::vector<int> inputs_ms;  // the user's clicks and keys
    bool open_after_first;       // a page's open spends the first input
    int asked_ms;
    bool acted;
  };
  const std::vector<Case> cases = {
      {"no input ever", {}, false, 0, false},
      {"at the click", {0}, false, 0, true},
      {"just after the click", {0}, false, 999, true},
      {"a lifetime after the click", {0}, false, 1000, false},
      {"long after the click", {0}, false, 60000, false},
      {"before the click", {500}, false, 0, false},
      {"the last of several clicks counts", {0, 5000}, false, 5500, true},
      {"an open spent the click", {0}, true, 200, true},
  };
  for (const Case& c : cases) {
    WindowGuard guard(kListed);
    for (int ms : c.inputs_ms) guard.user_input(t0 + milliseconds(ms));
    if (c.open_after_first) {
      ASSERT_EQ(guard.open_outside(t0 + milliseconds(100), false), OpenVerdict::Open);
    }
    EXPECT_EQ(guard.user_acted(t0 + milliseconds(c.asked_ms)), c.acted) << c.name;
    // Asking again answers the same: nothing was spent.
    EXPECT_EQ(guard.user_acted(t0 + milliseconds(c.asked_ms)), c.acted) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::navigation
