/*
 * Checks what becomes of a URL at four points: when the window navigates to it, when a page opens
 * it in a new window, when it is handed to the system, and when it is written to the log. The
 * first three start from a parsed URL, while the log rule takes raw text, since what is logged
 * need not parse. The functions are called directly and keep nothing between rows, so rows can be
 * added or reordered freely. URLs of the service are built from the configured origin and host,
 * which keeps the tables valid if those change.
 */
#include <gtest/gtest.h>

#include "config/identity.h"
#include "navigation/navigation_policy.h"
#include "support/decision_printers.h"

namespace tidewell::navigation {
namespace {

const std::string kOrigin(config::kServiceOrigin);
const std::string kHost(config::kServiceHost);

// Changes ASCII letters only, independent of the locale, so digits, dots and hyphens in a host
// stay as they are.
std::string upper_case(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

struct Case {
  std::string name;
  std::string input;
  bool allow;
  NavigationEffect effect;
  // Left empty in rows with another effect; the loop then requires that the decision carries no
  // hop URL at all.
  std::string prepare_hop;  // expected href of the prepare-hop URL, when the hop starts
};

TEST(NavigationPolicy, Table) {
  using E = NavigationEffect;
  // Paths starting with /oauth/google turn into the prepare page by having the whole path
  // replaced, while port, query and fragment stay: ":8443/oauth/googlefoo/x?a=b%20c&d#frag"
  // becomes ":8443/auth/desktop/prepare?a=b%20c&d#frag". An escaped letter counts as the letter
  // (%67 is "g"). Being the service takes https and the exact host, with any case and an explicit
  // port accepted; a subdomain, a trailing dot or http makes it an outside link that opens
  // externally.
  const Case cases[] = {
      {"blob stays", "blob:" + kOrigin + "/5f0b-uuid", true, E::None, ""},
      {"about:blank stays", "about:blank", true, E::None, ""},
      {"start page", kOrigin + "/calendar", true, E::None, ""},
      {"explicit port is still the service", "https://" + kHost + ":8443/calendar", true, E::None, ""},
      {"upper-case scheme and host", "HTTPS://" + upper_case(kHost) + "/calendar", true, E::None, ""},
      // A router that ignores case would start the sign-in in the window: neither the hop nor a page.
      {"path differing in case is refused", kOrigin + "/OAuth/google", false, E::LogBlocked, ""},
      {"Google start spelled with an escape", kOrigin + "/oauth/%67oogle", false, E::StartPrepareHop,
       kOrigin + "/auth/desktop/prepare"},
      {"Google sign-in start", kOrigin + "/oauth/google?next=%2Fcalendar", false, E::StartPrepareHop,
       kOrigin + "/auth/desktop/prepare?next=%2Fcalendar"},
      {"Google prefix with more path, port, query and fragment kept",
       "https://" + kHost + ":8443/oauth/googlefoo/x?a=b%20c&d#frag", false, E::StartPrepareHop,
       "https://" + kHost + ":8443/auth/desktop/prepare?a=b%20c&d#frag"},
      {"Google start without query", kOrigin + "/oauth/google/callback", false, E::StartPrepareHop,
       kOrigin + "/auth/desktop/prepare"},
      {"desktop sign-in start with query", kOrigin + "/auth/desktop/start?state=1", false, E::OpenExternally, ""},
      {"desktop sign-in start with trailing slash is refused", kOrigin + "/auth/desktop/start/", false, E::LogBlocked,
       ""},
      {"another https host", "https://elsewhere.test/x", false, E::OpenExternally, ""},
      {"subdomain of the service", "https://sub." + kHost + "/calendar", false, E::OpenExternally, ""},
      {"service host with trailing dot", "https://" + kHost + "./calendar", false, E::OpenExternally, ""},
      {"http on the service host", "http://" + kHost + "/calendar", false, E::OpenExternally, ""},
      {"http elsewhere", "http://elsewhere.test/", false, E::OpenExternally, ""},
      {"http Google start is not the hop", "http://" + kHost + "/oauth/google", false, E::OpenExternally, ""},
      {"mailto", "mailto:someone@example.com", false, E::OpenExternally, ""},
      {"tel", "tel:+15551234", false, E::LogBlocked, ""},
      {"data", "data:text/html,hi", false, E::LogBlocked, ""},
      {"file", "file:///etc/passwd", false, E::LogBlocked, ""},
      {"own scheme", "tidewell://auth?code=abc", false, E::LogBlocked, ""},
      {"the embedded asset scheme", "tidewell-asset://localhost/index.html", false, E::LogBlocked, ""},
      {"javascript", "javascript:alert(1)", false, E::LogBlocked, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto url = url::Url::parse(c.input);
    // Has to be an ASSERT: the next line dereferences the optional, so a row that does not parse
    // must end the test here.
    ASSERT_TRUE(url) << c.input;
    const NavigationDecision d = decide_navigation(*url);
    EXPECT_EQ(d.allow, c.allow);
    EXPECT_EQ(d.effect, c.effect);
    // The hop URL and the effect go together both ways: present with StartPrepareHop, absent with
    // any other effect, so a caller can rely on either one.
    if (c.effect == E::StartPrepareHop) {
      ASSERT_TRUE(d.prepare_hop_url.has_value());
      EXPECT_EQ(d.prepare_hop_url->href(), c.prepare_hop);
    } else {
      EXPECT_FALSE(d.prepare_hop_url.has_value());
    }
  }
}

// Stricter than navigating in place: about:blank and the service's blob: URLs may load in the
// window, as Table shows, but are not handed outside when a page asks for a new window.
TEST(NavigationPolicy, NewWindowsOpenOnlyWebAndMail) {
  const std::pair<std::string, bool> cases[] = {
      {kOrigin + "/calendar", true},
      {"https://elsewhere.test/", true},
      {"http://elsewhere.test/", true},
      {"mailto:a@b.c", true},
      {"about:blank", false},
      {"blob:" + kOrigin + "/x", false},
      {"data:text/html,x", false},
      {"tel:123", false},
      {"tidewell://auth?code=x", false},
  };
  for (const auto& [input, expected] : cases) {
    auto url = url::Url::parse(input);
    ASSERT_TRUE(url);
    EXPECT_EQ(opens_externally_from_new_window(*url), expected) << input;
  }
}

// What reaches the system's handler: a mail link only with the fields a mail client shows as text,
// rebuilt from them; everything else as it is.
TEST(NavigationPolicy, ExternalForm) {
  // Fields are kept by a list of known names, not dropped by a list of bad ones: "from" and
  // "x-mailer" go as well as "attach". Names are compared decoded and without regard to case
  // (%61ttach is "attach"), but kept fields retain their spelling. Values stay encoded: decoding
  // "a%26attach%3D..." before rebuilding would turn one subject into a subject plus an attach
  // field. Empty pieces and the fragment disappear, and so does the "?" when no field is left.
  const std::pair<std::string, std::string> cases[] = {
      {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&attachment=%2Fetc%2Fpasswd&body=x", "mailto:a@b.c?subject=Hi&body=x"},
      {"mailto:a@b.c?%61ttach=/etc/passwd&cc=d@e.f", "mailto:a@b.c?cc=d@e.f"},
      {"mailto:a@b.c?ATTACH=/x&Subject=Hi", "mailto:a@b.c?Subject=Hi"},
      {"mailto:a@b.c?to=d@e.f&bcc=g@h.i&In-Reply-To=%3Cm%40x%3E",
       "mailto:a@b.c?to=d@e.f&bcc=g@h.i&In-Reply-To=%3Cm%40x%3E"},
      {"mailto:a@b.c?from=ceo@b.c&x-mailer=y&subject", "mailto:a@b.c?subject"},
      {"mailto:a@b.c?subject=a%26attach%3D%2Fetc%2Fpasswd", "mailto:a@b.c?subject=a%26attach%3D%2Fetc%2Fpasswd"},
      {"mailto:a@b.c?&&body=x&", "mailto:a@b.c?body=x"},
      {"mailto:a@b.c?subject=x#attach=/y", "mailto:a@b.c?subject=x"},
      {"mailto:?to=a@b.c&attach=/x", "mailto:?to=a@b.c"},
      {"mailto:crew@example.com?subject=Harbour%20walk", "mailto:crew@example.com?subject=Harbour%20walk"},
      {"https://elsewhere.test/x?attach=/etc/passwd", "https://elsewhere.test/x?attach=/etc/passwd"},
  };
  for (const auto& [input, expected] : cases) {
    const auto url = url::Url::parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(external_form(*url), expected) << input;
  }
}

TEST(NavigationPolicy, SignInCodesNeverReachTheLog) {
  // Only the value is replaced; the rest of the text keeps its spelling, so a log line still shows
  // what arrived. The name is matched decoded and in any case (%43ode is "Code"), but as a whole,
  // so "codes" stays. A value ends at "&" or "#", which is why "abc" with a control character and
  // more text after it is swallowed whole. "code=" gains the marker even with an empty value,
  // while a bare "code" has nothing to replace.
  const std::pair<std::string, std::string> cases[] = {
      {"tidewell://auth?code=abc123", "tidewell://auth?code=REDACTED"},
      {"TIDEWELL://auth?x=1&code=abc&code=def#frag", "TIDEWELL://auth?x=1&code=REDACTED&code=REDACTED#frag"},
      {"tidewell://auth?%63ode=abc", "tidewell://auth?%63ode=REDACTED"},
      {"tidewell://auth?code", "tidewell://auth?code"},
      {"tidewell://auth?codes=abc", "tidewell://auth?codes=abc"},
      {"tidewell://auth#code=abc", "tidewell://auth#code=abc"},
      {"tel:+1555?code=abc", "tel:+1555?code=abc"},
      {"data:text/html,code=1", "data:text/html,code=1"},
      {"no scheme at all", "no scheme at all"},
      // The claim, and what the service takes for it, however it reaches the log.
      {kOrigin + "/auth/desktop/claim?code=abc123", kOrigin + "/auth/desktop/claim?code=REDACTED"},
      {kOrigin + "/auth/desktop/%63laim?code=abc", kOrigin + "/auth/desktop/%63laim?code=REDACTED"},
      {kOrigin + "//auth/desktop/claim/?x=1;code=abc&y=2", kOrigin + "//auth/desktop/claim/?x=1;code=REDACTED&y=2"},
      {kOrigin + "/auth/desktop/claim?CODE=abc&%43ode=def",
       kOrigin + "/auth/desktop/claim?CODE=REDACTED&%43ode=REDACTED"},
      {kOrigin + "/oauth/google/callback?state=s&code=4/0Ab", kOrigin + "/oauth/google/callback?state=s&code=REDACTED"},
      {"HTTPS://" + upper_case(kHost) + "/auth/desktop/claim?code=abc",
       "HTTPS://" + upper_case(kHost) + "/auth/desktop/claim?code=REDACTED"},
      {"https://" + kHost + ".:8443/auth/desktop/claim?code=abc",
       "https://" + kHost + ".:8443/auth/desktop/claim?code=REDACTED"},
      {"https://user:pw@" + kHost + "/auth/desktop/claim?code=abc",
       "https://user:pw@" + kHost + "/auth/desktop/claim?code=REDACTED"},
      {"https://%61" + kHost.substr(1) + "/auth/desktop/claim?code=abc",
       "https://%61" + kHost.substr(1) + "/auth/desktop/claim?code=REDACTED"},
      {"http://" + kHost + "/auth/desktop/claim?code=abc", "http://" + kHost + "/auth/desktop/claim?code=REDACTED"},
      {"https://" + kHost + "/auth/desktop/claim?code=abc\x01 not a url",
       "https://" + kHost + "/auth/desktop/claim?code=REDACTED"},
      {"blob:" + kOrigin + "/uuid?code=abc", "blob:" + kOrigin + "/uuid?code=REDACTED"},
      {kOrigin + "/auth/desktop/claim?code=", kOrigin + "/auth/desktop/claim?code=REDACTED"},
      {kOrigin + "/calendar?view=month", kOrigin + "/calendar?view=month"},
      {kOrigin + "/auth/desktop/claim", kOrigin + "/auth/desktop/claim"},
      // Elsewhere a code is the other site's business; text naming the service host anywhere is
      // redacted all the same, which costs the log nothing.
      {"https://elsewhere.test/auth/desktop/claim?code=abc", "https://elsewhere.test/auth/desktop/claim?code=abc"},
      {"https://sub" + kHost + "x/?code=abc", "https://sub" + kHost + "x/?code=REDACTED"},
  };
  // Passed as raw text without parsing first, because some rows, such as "no scheme at all", are
  // not URLs.
  for (const auto& [input, expected] : cases) EXPECT_EQ(loggable_url(input), expected) << input;
}

}  // namespace
}  // namespace tidewell::navigation
