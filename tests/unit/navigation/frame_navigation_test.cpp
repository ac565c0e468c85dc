/*
 * Pins two yes-or-no rules by table: where an embedded frame may navigate, and where a redirect
 * may lead. Each row's text goes through parsed() and the resulting URL to the rule under test.
 * The first rule turns on the service's sign-in paths, the second on the scheme, so the same URL
 * can get different answers: about:blank is fine for a frame but not as a redirect's target.
 */
#include "navigation/frame_navigation.h"

#include <gtest/gtest.h>

#include <string>

#include "config/identity.h"

namespace tidewell::navigation {
namespace {

const std::string kOrigin(config::kServiceOrigin);

// A value-returning function cannot use ASSERT_TRUE, which returns void, so a bad row is recorded
// as a failure and about:blank stands in to let the loop go on. The expectation here is what
// reports such a row: about:blank is an allowed answer in the frame table and could otherwise pass
// unnoticed.
url::Url parsed(const std::string& text) {
  auto url = url::Url::parse(text);
  EXPECT_TRUE(url.has_value()) << text;
  return url ? *std::move(url) : *url::Url::parse("about:blank");
}

TEST(FrameNavigation, AFrameNeverStartsTheSignInOrReachesTheClaim) {
  struct Case {
    std::string name;
    std::string url;
    bool may;
  };
  // Refusal covers spellings a server might treat alike: %63 decodes to "c", so "%63laim" is the
  // claim, and a change of case or a trailing slash does not get past the rule either.
  const Case cases[] = {
      {"a service page", kOrigin + "/calendar/embed", true},
      {"a service page on another port", "https://" + std::string(config::kServiceHost) + ":8443/calendar", true},
      {"the Google sign-in's start", kOrigin + "/oauth/google?next=%2Fcalendar", false},
      {"below the Google sign-in's prefix", kOrigin + "/oauth/google/callback", false},
      {"the desktop sign-in's start", kOrigin + "/auth/desktop/start", false},
      {"the desktop sign-in's start with a query", kOrigin + "/auth/desktop/start?from=frame", false},
      {"the claim", kOrigin + "/auth/desktop/claim?code=attacker", false},
      {"the prepare page, whose script starts the sign-in", kOrigin + "/auth/desktop/prepare?next=%2F", false},
      {"the claim spelled with an escape the server decodes", kOrigin + "/auth/desktop/%63laim?code=x", false},
      {"the sign-in's start in another case", kOrigin + "/OAuth/Google", false},
      {"the desktop start with a trailing slash", kOrigin + "/auth/desktop/start/", false},
      // Decided by the frame origins next: not a sign-in of the service's.
      {"the same path on another host", "https://elsewhere.example/oauth/google", true},
      {"a listed origin", "https://weather.test/forecast", true},
      {"about:blank", "about:blank", true},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_may_navigate_to(parsed(c.url)), c.may) << c.name;
}

TEST(FrameNavigation, ARedirectLeadsOnlyToTheNetwork) {
  struct Case {
    std::string name;
    std::string url;
    bool may;
  };
  // The scheme decides, not the origin inside the URL: a blob: URL of the service's own origin is
  // refused, while plain http to another host passes.
  const Case cases[] = {
      {"https", kOrigin + "/calendar", true},
      {"http, handed on by the policy", "http://elsewhere.example/", true},
      {"a file", "file:///C:/Windows/win.ini", false},
      {"a missing file", "file:///nowhere", false},
      {"data:", "data:text/html,<p>hi", false},
      {"about:blank", "about:blank", false},
      {"blob:", "blob:" + kOrigin + "/5b1c", false},
      {"javascript:", "javascript:alert(1)", false},
      {"mail", "mailto:crew@example.org", false},
      {"the shell's own scheme", "tidewell://auth?code=x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(may_redirect_to(parsed(c.url)), c.may) << c.name;
}

}  // namespace
}  // namespace tidewell::navigation
