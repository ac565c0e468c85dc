/*
 * Follows a sign-in link through the shell's handling: a launch argument is taken, refused or
 * ignored, links are announced as a JSON array of strings, and a link to the host auth becomes a
 * claim URL on the service's origin. The last two tests check the text that registers the scheme,
 * in the Windows registry and in a desktop entry.
 */
#include <gtest/gtest.h>

#include "config/identity.h"
#include "deep_links/deep_links.h"

namespace tidewell::deep_links {
namespace {

const std::string kClaim = std::string(config::kServiceOrigin) + "/auth/desktop/claim?code=";

struct ClaimCase {
  const char* name;
  std::string link;
  std::optional<std::string> claim;  // expected claim URL, or nothing when the link is unrelated
};

// The code is decoded from the query and encoded again for the claim URL: a+b is read with a space
// and written back with a plus, a%2Bb is read with a plus and written back as %2B, and %FF is no
// valid UTF-8, so it becomes U+FFFD, written %EF%BF%BD. The scheme matches in any case, but the
// host and the key must be lower case; an escaped key is decoded first, an escaped host is not.
TEST(DeepLinks, DesktopClaimUrl) {
  const ClaimCase cases[] = {
      {"letters and digits", "tidewell://auth?code=abc123", kClaim + "abc123"},
      {"scheme in capitals", "TIDEWELL://auth?code=abc123", kClaim + "abc123"},
      {"host in capitals", "tidewell://AUTH?code=abc123", std::nullopt},
      {"escaped host", "tidewell://%61uth?code=abc123", std::nullopt},
      {"path after the host", "tidewell://auth/?code=abc123", kClaim + "abc123"},
      {"longer path", "tidewell://auth/x/y?code=abc123", kClaim + "abc123"},
      {"port and user information", "tidewell://u:p@auth:99?code=abc123", kClaim + "abc123"},
      {"no host", "tidewell:auth?code=abc123", std::nullopt},
      {"code only in the fragment", "tidewell://auth#code=abc123", std::nullopt},
      {"first of several code pairs", "tidewell://auth?x=1&code=first&code=second", kClaim + "first"},
      {"empty code", "tidewell://auth?code=", kClaim},
      {"code without equals sign", "tidewell://auth?code", kClaim},
      {"key in capitals", "tidewell://auth?CODE=abc", std::nullopt},
      {"escaped key", "tidewell://auth?c%6Fde=abc", kClaim + "abc"},
      {"plus is a space, written back as plus", "tidewell://auth?code=a+b", kClaim + "a+b"},
      {"escaped plus stays a plus", "tidewell://auth?code=a%2Bb", kClaim + "a%2Bb"},
      {"ampersand, equals and slash are encoded", "tidewell://auth?code=a%26b%3Dc%2Fd", kClaim + "a%26b%3Dc%2Fd"},
      {"non-ASCII is encoded", "tidewell://auth?code=%C3%A9t%C3%A9", kClaim + "%C3%A9t%C3%A9"},
      {"raw non-ASCII is encoded", "tidewell://auth?code=été", kClaim + "%C3%A9t%C3%A9"},
      {"kept characters", "tidewell://auth?code=A-z_0.9*", kClaim + "A-z_0.9*"},
      {"invalid UTF-8 becomes U+FFFD", "tidewell://auth?code=%FF", kClaim + "%EF%BF%BD"},
      {"fragment is dropped", "tidewell://auth?code=abc#frag", kClaim + "abc"},
      {"empty pieces are skipped", "tidewell://auth?&&code=abc", kClaim + "abc"},
      {"another scheme", "https://auth?code=abc", std::nullopt},
      {"another host", "tidewell://login?code=abc", std::nullopt},
      {"no query", "tidewell://auth", std::nullopt},
  };
  for (const ClaimCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto link = url::Url::parse(c.link);
    // Links that give no claim must parse too, so the refusal comes from desktop_claim_url and not
    // from the parser.
    ASSERT_TRUE(link) << c.link;
    const auto claim = desktop_claim_url(*link);
    ASSERT_EQ(claim.has_value(), c.claim.has_value());
    if (claim) {
      EXPECT_EQ(claim->href(), *c.claim);
      // Whatever the code holds, the claim URL carries exactly one pair.
      EXPECT_EQ(url::form_urlencoded_parse(claim->query().value_or("")).size(), 1u);
    }
  }
}

// A payload counts whole or not at all: it must be a JSON array whose elements are all strings
// that parse as URLs.
TEST(DeepLinks, Payloads) {
  const auto two = parse_deep_link_payload(R"(["tidewell://auth?code=1", "tidewell://auth?code=2"])");
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[1].href(), "tidewell://auth?code=2");

  const char* dropped[] = {
      R"(["tidewell://auth?code=1", "not a url"])",  // one bad element drops all
      R"(["tidewell://auth?code=1", 5])",
      R"("tidewell://auth?code=1")",
      R"({"url": "tidewell://auth?code=1"})",
      R"(["tidewell://auth?code=1")",
      "",
  };
  for (const char* payload : dropped) EXPECT_FALSE(parse_deep_link_payload(payload)) << payload;
  // An empty array is a valid payload with no links, which differs from a dropped one.
  EXPECT_TRUE(parse_deep_link_payload("[]"));

  // The quote must be escaped to survive the JSON; once read back, the URL parser writes it as
  // %22.
  const std::string built = deep_link_payload({"tidewell://auth?code=a\"b", "x:y"});
  const auto back = parse_deep_link_payload(built);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].href(), "tidewell://auth?code=a%22b");
}

TEST(DeepLinks, LaunchLink) {
  using Args = std::vector<std::string>;
  EXPECT_TRUE(launch_link(Args{"tidewell://auth?code=1"}, "tidewell"));
  EXPECT_TRUE(launch_link(Args{"TIDEWELL://auth?code=1"}, "tidewell"));
  EXPECT_FALSE(launch_link(Args{}, "tidewell"));
  EXPECT_FALSE(launch_link(Args{"tidewell://auth?code=1", "x"}, "tidewell"));
  EXPECT_FALSE(launch_link(Args{"https://app.example/"}, "tidewell"));
  EXPECT_FALSE(launch_link(Args{"--help"}, "tidewell"));
}

TEST(DeepLinks, LaunchLinkRefusal) {
  // The longest code whose announcement still fits: the payload is ["tidewell://auth?code=..."].
  const std::string prefix = "tidewell://auth?code=";
  // The 4 bytes are the two brackets and two quotes around the link, so the whole payload comes to
  // exactly kMaxAnnouncementBytes.
  const std::string fits(kMaxAnnouncementBytes - prefix.size() - 4, 'A');
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    bool refused;
  };
  // Refusal is for a sole argument of our scheme that cannot be used; a plain launch, another
  // scheme or a second argument counts as no link and is not refused. In the quotes case each
  // quote doubles when escaped, which leaves no room for the prefix.
  const Case cases[] = {
      {"a sign-in link", {"tidewell://auth?code=1"}, false},
      {"the longest link taken", {prefix + fits}, false},
      {"one byte longer", {prefix + fits + "A"}, true},
      {"20 KB", {prefix + std::string(20000, 'A')}, true},
      {"quotes take two bytes each when announced", {prefix + std::string(kMaxAnnouncementBytes / 2, '"')}, true},
      {"our scheme, not a URL", {"tidewell://a b/"}, true},
      {"our scheme in capitals after a space, not a URL", {" TIDEWELL://a b/"}, true},
      {"a plain launch", {}, false},
      {"another scheme", {"https://a b/"}, false},
      {"a word", {"tidewell"}, false},
      {"two arguments", {"tidewell://a b/", "x"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(launch_link_refusal(c.arguments, "tidewell").has_value(), c.refused);
  }
}

TEST(DeepLinks, ReadLaunchArgument) {
  using Args = std::vector<std::string>;
  const std::vector<std::string> schemes{"tidewell"};
  // The link comes back as the URL parser writes it, with the scheme in lower case.
  const LaunchArgument link = read_launch_argument(Args{"TIDEWELL://auth?code=1"}, schemes);
  EXPECT_EQ(link.link, "tidewell://auth?code=1");
  EXPECT_FALSE(link.refused);
  // A refused argument gives a refusal and no link, while a plain launch gives neither.
  const LaunchArgument refused = read_launch_argument(Args{"tidewell://auth?code=" + std::string(9000, 'A')}, schemes);
  EXPECT_FALSE(refused.link);
  EXPECT_TRUE(refused.refused);
  const LaunchArgument plain = read_launch_argument(Args{}, schemes);
  EXPECT_FALSE(plain.link || plain.refused);
}

TEST(DeepLinks, WindowsRegistration) {
  // The executable's path holds a space, so the open command quotes both the path and %1, while
  // the icon value stays unquoted.
  const std::vector<RegistryValue> expected = {
      {"Software\\Classes\\tidewell", "", "URL:app.tidewell.desktop protocol"},
      {"Software\\Classes\\tidewell", "URL Protocol", ""},
      {"Software\\Classes\\tidewell\\DefaultIcon", "", "C:\\Program Files\\Tidewell\\tidewell.exe,0"},
      {"Software\\Classes\\tidewell\\shell\\open\\command", "", "\"C:\\Program Files\\Tidewell\\tidewell.exe\" \"%1\""},
  };
  EXPECT_EQ(
      windows_scheme_registration("tidewell", "app.tidewell.desktop", "C:\\Program Files\\Tidewell\\tidewell.exe"),
      expected);
}

// Two layers of escaping meet here. A quote, dollar or backtick takes a backslash inside the
// quoted argument, and that backslash is doubled because the entry's value is an escaped string
// itself. A percent sign is doubled so that it is not read as a field code like %u: 100% becomes
// 100%%.
TEST(DeepLinks, DesktopEntryExecQuotesThePath) {
  EXPECT_EQ(desktop_entry_exec("/usr/bin/tidewell"), "\"/usr/bin/tidewell\" %u");
  EXPECT_EQ(desktop_entry_exec("/opt/my apps/tide\"well"), "\"/opt/my apps/tide\\\\\"well\" %u");
  EXPECT_EQ(desktop_entry_exec("/opt/$HOME/100%/a`b"), "\"/opt/\\\\$HOME/100%%/a\\\\`b\" %u");
}

}  // namespace
}  // namespace tidewell::deep_links
