#include "navigation/navigation_guard.h"

#include <gtest/gtest.h>

#include "config/identity.h"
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

struct Case {
  std::string name;
  std::string input;
  Outcome requested;  // in a frame the engine does not name
  Outcome top_level;  // once the engine says it is the top-level document (redirect, response)
};

Outcome at(S stage, const url::Url& url, Starter starter = Starter::ServiceDocument) {
  const NavigationDecision d = decide_navigation_at(stage, url, starter);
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

TEST(NavigationGuard, Stages) {
  const Outcome go{true, E::None, ""};
  const Outcome open{false, E::OpenExternally, ""};
  const Outcome blocked{false, E::LogBlocked, ""};
  const Case cases[] = {
      {"service page", kOrigin + "/calendar", go, go},
      {"service page on another port", "https://" + kHost + ":8443/x", go, go},
      {"another host", "https://elsewhere.test/x", go, open},
      {"password smuggling another host",
       "https://" + kHost + ":x@elsewhere.test/evil",
       go,
       {false, E::OpenExternally, ""}},
      {"user-only userinfo on the service",
       "https://user@" + kHost + "/other",
       go,
       {false, E::LoadInstead, kOrigin + "/other"}},
      {"password on the service, port, query and fragment kept",
       "https://u:p@" + kHost + ":8443/a?b#c",
       go,
       {false, E::LoadInstead, "https://" + kHost + ":8443/a?b#c"}},
      {"trailing dot", "https://" + kHost + "./x", go, open},
      {"http on the service", "http://" + kHost + "/calendar", go, open},
      {"mail", "mailto:a@b.c?attach=/etc/passwd", go, open},
      {"Google sign-in start",
       kOrigin + "/oauth/google?next=x",
       go,
       {false, E::StartPrepareHop, kOrigin + "/auth/desktop/prepare?next=x"}},
      {"desktop sign-in start", kOrigin + "/auth/desktop/start", go, open},
      {"tel", "tel:+1555", blocked, blocked},
      {"data: a download or a document stopped at its response", "data:text/html,x", go, blocked},
      {"own scheme", "tidewell://auth?code=x", blocked, blocked},
      {"about:blank", "about:blank", go, go},
      {"blob", "blob:" + kOrigin + "/u", go, go},
      {"another origin's blob", "blob:https://elsewhere.test/u", go, blocked},
      {"blob of the service host on another port", "blob:https://" + kHost + ":8443/u", go, blocked},
      {"javascript", "javascript:alert(1)", blocked, blocked},
      {"filesystem", "filesystem:" + kOrigin + "/temporary/x", blocked, blocked},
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
  }
}

// What a document of another origin starts: on the user's click it may open a web page in the
// browser, as a frame's link opens a tab; never the mail client, the sign-in or the prepare hop, and
// never a document of its own making as the window's page.
TEST(NavigationGuard, OtherDocuments) {
  const Outcome go{true, E::None, ""};
  const Outcome open{false, E::OpenExternally, ""};
  const Outcome blocked{false, E::LogBlocked, ""};
  struct OtherCase {
    std::string name;
    std::string input;
    Outcome requested;  // in a frame the engine does not name, started on a click
    Outcome on_click;   // at the top level, started on the user's click in the document
    Outcome unknown;    // at the top level, a starter that cannot be placed
    bool new_window_on_click;
  };
  const OtherCase cases[] = {
      {"web page", "https://elsewhere.test/x", go, open, blocked, true},
      {"http web page", "http://elsewhere.test/x", go, open, blocked, true},
      {"service page", kOrigin + "/other", go, go, go, true},
      {"mail", "mailto:a@b.c?attach=/etc/passwd", go, blocked, blocked, false},
      {"desktop sign-in start", kOrigin + "/auth/desktop/start?s=1", go, blocked, blocked, false},
      {"desktop sign-in start over http", "http://" + kHost + "/auth/desktop/start", go, blocked, blocked, false},
      {"Google sign-in start", kOrigin + "/oauth/google?next=x", go, blocked, blocked, false},
      {"prepare page", kOrigin + "/auth/desktop/prepare", go, go, go, false},
      {"its own blob", "blob:https://elsewhere.test/u", go, blocked, blocked, false},
      {"a service blob", "blob:" + kOrigin + "/u", go, go, go, false},
      {"about:blank", "about:blank", blocked, blocked, blocked, false},
      {"data", "data:text/html,x", go, blocked, blocked, false},
  };
  for (const OtherCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto url = url::Url::parse(c.input);
    ASSERT_TRUE(url) << c.input;
    expect(at(S::Requested, *url, Starter::OtherDocumentOnClick), c.requested);
    for (const S stage : {S::TopLevelRedirect, S::TopLevelResponse}) {
      expect(at(stage, *url, Starter::OtherDocumentOnClick), c.on_click);
      expect(at(stage, *url, Starter::Unknown), c.unknown);
    }
    Outcome stopped = c.on_click;
    if (stopped.allow) stopped = blocked;
    expect(at(S::TopLevelStopped, *url, Starter::OtherDocumentOnClick), stopped);
    EXPECT_EQ(opens_externally_from_new_window(*url, Starter::OtherDocumentOnClick), c.new_window_on_click);
    EXPECT_FALSE(opens_externally_from_new_window(*url, Starter::Unknown));
  }
}

TEST(NavigationGuard, Starters) {
  const std::string other = "https://elsewhere.test";
  struct StarterCase {
    std::string name;
    bool gesture;
    std::optional<std::string> last_activation;
    bool new_window;
    Starter expected;
  };
  const StarterCase cases[] = {
      {"the top-level document's script", false, std::nullopt, false, Starter::ServiceDocument},
      {"a script after a click in a frame", false, other, false, Starter::ServiceDocument},
      {"a click in the service page", true, kOrigin, false, Starter::ServiceDocument},
      {"a click in a frame", true, other, false, Starter::OtherDocumentOnClick},
      {"a click in an opaque frame", true, "null", false, Starter::OtherDocumentOnClick},
      {"the service host on another port", true, "https://" + kHost + ":8443", false, Starter::OtherDocumentOnClick},
      {"a click nobody saw", true, std::nullopt, false, Starter::Unknown},
      {"a window without a click", false, kOrigin, true, Starter::Unknown},
      {"a window on a click in the service page", true, kOrigin, true, Starter::ServiceDocument},
  };
  for (const StarterCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string_view> last;
    if (c.last_activation) last = *c.last_activation;
    EXPECT_EQ(starter_of(c.gesture, last, c.new_window), c.expected);
  }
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
