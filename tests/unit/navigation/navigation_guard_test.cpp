#include "navigation/navigation_guard.h"

#include <gtest/gtest.h>

#include <array>

#include "config/identity.h"
#include "navigation/claim_gate.h"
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

Outcome at(S stage, const url::Url& url, bool shell_claim = false) {
  const NavigationDecision d = decide_navigation_at(stage, url, shell_claim, kListed);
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
    expect(at(S::TopLevelRedirect, *url), c.top_level);
    expect(at(S::TopLevelResponse, *url), c.top_level);
    // A stopped load is never let through: the engine already stopped it.
    Outcome stopped = c.top_level;
    if (stopped.allow) stopped = blocked;
    expect(at(S::TopLevelStopped, *url), stopped);
    expect(at(S::FrameResponse, *url), c.in_frame ? go : Outcome{false, E::NoteUnlistedOrigin, ""});
    EXPECT_EQ(may_load_in_frame(*url, kListed), c.in_frame);
  }
}

// The claim loads only as the shell's own load of the claim a sign-in link gave: exactly that URL,
// never another code, again while its load is retried, and no more once another page is answered.
TEST(NavigationGuard, OnlyTheShellsOwnClaimLoads) {
  const auto claim = url::Url::parse(kOrigin + "/auth/desktop/claim?code=users-code");
  const auto other = url::Url::parse(kOrigin + "/auth/desktop/claim?code=ATTACKER");
  const auto calendar = url::Url::parse(kOrigin + "/calendar");
  ASSERT_TRUE(claim && other && calendar);
  ClaimGate gate;
  EXPECT_FALSE(gate.admit(*claim));  // nothing awaited
  gate.expect(*claim);
  EXPECT_FALSE(gate.admit(*other));
  EXPECT_TRUE(gate.admit(*claim));
  gate.page_answered(*claim);  // the claim's own answer (an error page's retry follows)
  EXPECT_TRUE(gate.admit(*claim));
  gate.page_answered(*calendar);  // signed in and redirected
  EXPECT_FALSE(gate.admit(*claim));
  gate.expect(*other);
  gate.expect(*claim);  // a later link replaces the earlier claim
  EXPECT_FALSE(gate.admit(*other));
  EXPECT_TRUE(gate.admit(*claim));
  expect(at(S::Requested, *claim, true), {true, E::None, ""});
  expect(at(S::Requested, *claim, false), {false, E::LogBlockedClaim, ""});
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
