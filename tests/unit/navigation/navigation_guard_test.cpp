#include "navigation/navigation_guard.h"

#include <gtest/gtest.h>

#include "config/identity.h"
#include "support/decision_printers.h"

namespace tidewell {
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

Outcome at(S stage, const url::Url& url) {
  const NavigationDecision d = decide_navigation_at(stage, url);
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
}  // namespace tidewell
