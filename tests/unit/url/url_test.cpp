// The parser's API beyond the WPT vectors: the helpers the shell builds URLs with, the error
// values, the accessors' absent/empty distinction, bad bytes, and inputs large enough that a
// super-linear step would show (the test runs under ASan in CI; nothing here is timed).

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace tidewell::url {
namespace {

// Parses text that the caller expects to be valid. It uses EXPECT because ASSERT returns without a
// value and so works only in void functions; a failure is recorded and the test goes on.
Url must_parse(std::string_view text) {
  auto result = Url::parse(text);
  EXPECT_TRUE(result) << text;
  // A failed parse still has to return some Url. "invalid:" is a scheme with an empty path, which
  // parses, so value() has something to give.
  return result ? std::move(result).value() : Url::parse("invalid:").value();
}

struct FirstQueryValueCase {
  const char* name;
  const char* url;
  const char* key;
  // Holds nullopt when the key is absent and an empty string when it is there without a value, as
  // in "?code" and "?code=".
  std::optional<std::string> expected;
};

TEST(FirstQueryValue, Table) {
  const FirstQueryValueCase cases[] = {
      {"first of a repeated key", "tidewell://auth?code=a&code=b", "code", "a"},
      {"plus and escapes decoded", "tidewell://auth?code=a+b%2Fc%20d", "code", "a b/c d"},
      {"key compared after decoding", "https://h/?c%6Fde=x", "code", "x"},
      {"key without equals sign", "https://h/?code", "code", ""},
      {"empty value", "https://h/?code=&x=1", "code", ""},
      {"other keys only", "https://h/?codex=1&xcode=2", "code", std::nullopt},
      {"empty query", "https://h/?", "code", std::nullopt},
      {"no query", "https://h/#code=1", "code", std::nullopt},
      {"invalid UTF-8 escape", "https://h/?code=%FF", "code", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The query is split before it is decoded, so an escaped separator stays part of the value:
    // "a+b%2Fc%20d" reads as "a b/c d". Keys have to match in full, which is why neither "codex"
    // nor "xcode" answers for "code".
    EXPECT_EQ(first_query_value(must_parse(c.url), c.key), c.expected);
  }
}

struct WithPathCase {
  const char* name;
  const char* url;
  // Plain path text, not a URL reference: "?" and "#" in it are escaped and do not start a query
  // or a fragment.
  const char* new_path;
  const char* expected;
};

TEST(WithPath, Table) {
  const WithPathCase cases[] = {
      {"query and fragment kept byte for byte", "https://app.tidewell.test:8443/oauth/google?x=%zz&y=%41#f%2",
       "/auth/desktop/prepare", "https://app.tidewell.test:8443/auth/desktop/prepare?x=%zz&y=%41#f%2"},
      {"credentials kept", "https://u:p@h/x", "/y", "https://u:p@h/y"},
      {"dot segments resolved", "https://h/a", "/a/./b/../c", "https://h/a/c"},
      {"question mark and hash are path characters", "https://h/", "/a?b#c", "https://h/a%3Fb%23c"},
      {"missing leading slash added", "https://h/x", "p", "https://h/p"},
      {"empty path of a special URL is a slash", "https://h/x?q", "", "https://h/?q"},
      {"escapes spaces and non-ASCII", "https://h/", "/a b/é", "https://h/a%20b/%C3%A9"},
      {"tabs and newlines dropped", "https://h/", "/a\tb\n", "https://h/ab"},
      {"hostless path starting with // is protected", "sc:/x?q", "//y", "sc:/.//y?q"},
      {"protection dropped when no longer needed", "sc:/.//x", "/y", "sc:/y"},
      {"file drive letter kept", "file:///C:/a", "/../b", "file:///b"},
      {"opaque path cannot be replaced", "mailto:a@b.example?subject=x", "/x", "mailto:a@b.example?subject=x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Url result = with_path(must_parse(c.url), c.new_path);
    EXPECT_EQ(result.href(), c.expected);
    // Parsing the result again must not alter it, which would show an escape applied twice, such
    // as %3F turning into %253F.
    EXPECT_EQ(must_parse(result.href()).href(), result.href()) << "not a fixed point of the parser";
  }
}

struct SingleQueryPairCase {
  const char* name;
  const char* url;
  const char* key;
  // The raw value, as with_single_query_pair receives it before any escaping.
  const char* value;
  const char* expected;
};

TEST(WithSingleQueryPair, Table) {
  const SingleQueryPairCase cases[] = {
      {"claim URL", "https://app.tidewell.test/auth/desktop/claim", "code", "4/0AY-x_z.~",
       "https://app.tidewell.test/auth/desktop/claim?code=4%2F0AY-x_z.%7E"},
      {"separators in the value are escaped", "https://h/p", "code", "a b&c=d+e#f",
       "https://h/p?code=a+b%26c%3Dd%2Be%23f"},
      {"UTF-8 value", "https://h/p", "k", "é", "https://h/p?k=%C3%A9"},
      {"existing query replaced, fragment kept", "https://h/p?old=1&old=2#frag", "k", "v", "https://h/p?k=v#frag"},
      {"empty key and value", "https://h/p", "", "", "https://h/p?="},
      {"opaque path", "sc:opaque", "k", "v", "sc:opaque?k=v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Url result = with_single_query_pair(must_parse(c.url), c.key, c.value);
    EXPECT_EQ(result.href(), c.expected);
    EXPECT_EQ(must_parse(result.href()).href(), result.href()) << "not a fixed point of the parser";
    // Reading the value back undoes the escaping: "4/0AY-x_z.~" is written as "4%2F0AY-x_z.%7E"
    // and has to return unchanged. This holds for valid UTF-8 only, as invalid bytes would come
    // back as U+FFFD.
    EXPECT_EQ(first_query_value(result, c.key), c.value) << "value does not read back";
  }
}

struct ErrorCase {
  const char* name;
  std::string_view input;
  UrlError expected;
};

// Numbers are judged by value and not by length: the long port is 99999 after its leading zeros
// and fails for being above 65535. Domains are percent-decoded before they are checked, so "a%25b"
// is refused for the "%" it decodes to.
TEST(ParseErrors, Table) {
  const ErrorCase cases[] = {
      {"relative without base", "/calendar", UrlError::MissingScheme},
      {"empty input", "", UrlError::MissingScheme},
      {"special without host", "https://", UrlError::HostMissing},
      {"credentials without host", "https://user@/x", UrlError::HostMissing},
      {"port without host", "sc://:80/", UrlError::HostMissing},
      {"port above 65535", "http://h:65536/", UrlError::PortOutOfRange},
      {"long port", "http://h:000000000000000000099999/", UrlError::PortOutOfRange},
      {"port with letters", "http://h:8o/", UrlError::PortInvalid},
      {"forbidden code point in opaque host", "sc://a<b/", UrlError::HostInvalidCodePoint},
      {"forbidden code point in domain", "http://a%25b/", UrlError::DomainInvalidCodePoint},
      {"NUL in domain", std::string_view("http://a\0b/", 11), UrlError::DomainInvalidCodePoint},
      {"invalid Punycode", "http://xn--a/", UrlError::DomainToAscii},
      {"invalid UTF-8 escape in domain", "http://%ff.example/", UrlError::DomainToAscii},
      {"IPv4 part above 255", "http://1.2.3.256/", UrlError::Ipv4Invalid},
      {"five IPv4 parts", "http://1.2.3.4.5/", UrlError::Ipv4Invalid},
      {"IPv6 without closing bracket", "http://[::1/", UrlError::Ipv6Unclosed},
      {"IPv6 with two compressions", "http://[1::2::3]/", UrlError::Ipv6Invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = Url::parse(c.input);
    // Fatal, because error() is meant for a failed parse only.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.expected);
    const std::string_view text = describe(result.error());
    EXPECT_FALSE(text.empty());
    // The description has to fit inside a longer sentence, so it begins in lower case, or with
    // "URL", and has no full stop. islower is undefined for negative values, hence the cast to
    // unsigned char.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(text.front())) || text.starts_with("URL")) << text;
    EXPECT_NE(text.back(), '.');
  }
}

struct ComponentsCase {
  const char* name;
  std::string_view input;
  std::optional<std::string_view> host;
  // Also nullopt when the URL names its scheme's default port: "0443" is read as 443, the default
  // of https, and dropped.
  std::optional<std::uint16_t> port;
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> fragment;
};

TEST(Components, AbsentAndEmptyAreDistinct) {
  const ComponentsCase cases[] = {
      {"deep link", "tidewell://auth?code=XYZ", "auth", std::nullopt, "", "code=XYZ", std::nullopt},
      {"file URL has an empty host", "file:///tmp/a", "", std::nullopt, "/tmp/a", std::nullopt, std::nullopt},
      {"hostless non-special URL", "sc:/a/b", std::nullopt, std::nullopt, "/a/b", std::nullopt, std::nullopt},
      {"empty host of a non-special URL", "sc:///a", "", std::nullopt, "/a", std::nullopt, std::nullopt},
      {"empty query and fragment", "https://h/?#", "h", std::nullopt, "/", "", ""},
      {"default port dropped", "https://h:0443/", "h", std::nullopt, "/", std::nullopt, std::nullopt},
      {"other port kept", "https://h:8443/", "h", 8443, "/", std::nullopt, std::nullopt},
      {"IPv6 host serialised with brackets", "http://[0:0::1]:80/", "[::1]", std::nullopt, "/", std::nullopt,
       std::nullopt},
      {"invalid UTF-8 read as U+FFFD", "https://h/\xff?\xc3#\xe2\x82", "h", std::nullopt, "/%EF%BF%BD", "%EF%BF%BD",
       "%EF%BF%BD"},
      {"NUL in path escaped", std::string_view("https://h/a\0b", 13), "h", std::nullopt, "/a%00b", std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Url url = must_parse(c.input);
    EXPECT_EQ(url.host(), c.host);
    EXPECT_EQ(url.port(), c.port);
    // Invalid bytes become U+FFFD and are then escaped like other non-ASCII text, so FF in the
    // path reads as %EF%BF%BD. The cut-off sequence E2 82 in the fragment counts as one error and
    // gives one replacement.
    EXPECT_EQ(url.path(), c.path);
    EXPECT_EQ(url.query(), c.query);
    EXPECT_EQ(url.fragment(), c.fragment);
  }
}

TEST(Components, BaseIsNotChangedByResolving) {
  const Url base = must_parse("https://u:p@h:8443/a/b?q#f");
  // Resolving drops the last segment of "/a/b", then ".." removes "a", which leaves "/c".
  // Credentials, host and port come from the base; the query is the reference's own, and the
  // base's fragment is not inherited.
  const auto resolved = Url::parse("../c?x", &base);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->href(), "https://u:p@h:8443/c?x");
  EXPECT_EQ(resolved->username(), "u");
  EXPECT_EQ(resolved->password(), "p");
  // Checked after the parse, since the base was passed by pointer.
  EXPECT_EQ(base.href(), "https://u:p@h:8443/a/b?q#f");
}

// Inputs built to be large: each step of the parser must stay linear in the input. The expected
// results also check that the long input was parsed, not cut short. Some were found by the fuzzer
// as its slowest inputs.
struct LargeCase {
  const char* name;
  std::string input;
  // Checks on the result: a prefix of the href, or the error when `fails`.
  std::string href_prefix;
  // Rows that parse leave this out. Rows that fail give an empty prefix, which is not looked at.
  bool fails = false;
};

// Joins the piece to itself the given number of times; zero gives an empty string. Reserving the
// full size first avoids copying the text again as it grows.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

TEST(LargeInputs, ParseInLinearSteps) {
  // Large enough to tell the two kinds of step apart: a quadratic one would take about 2.5 billion
  // rounds, a linear one 50,000.
  constexpr std::size_t kN = 50'000;
  // In the authority the last "@" ends the userinfo, so the earlier ones are escaped as %40. The
  // first colon of the userinfo separates name and password, and the later ones become %3A. The
  // endless IPv4 numbers must fail, not wrap round to a small value.
  const LargeCase cases[] = {
      {"many double-dot segments", "http://h/" + repeat("a/../", kN) + "z", "http://h/z"},
      {"many escaped double-dot segments", "http://h/" + repeat("%2e%2E/", kN) + "z", "http://h/z"},
      {"many segments", "http://h/" + repeat("a/", kN), "http://h/a/a/a/"},
      {"many at signs in the authority", "http://" + repeat("a@", kN) + "h/", "http://a%40a%40"},
      {"many colons in the userinfo", "http://" + repeat(":", kN) + "@h/", "http://:%3A%3A"},
      {"long port of zeros", "http://h:" + repeat("0", kN) + "81/", "http://h:81/"},
      {"long IPv4 number", "http://" + repeat("9", kN) + "/", "", true},
      {"long hex IPv4 number", "http://0x" + repeat("f", kN) + "/", "", true},
      {"long domain", "http://" + repeat("ab.", kN) + "c/", "http://ab.ab."},
      {"long Punycode-marked domain", "http://" + repeat("a.", kN) + "xn--zca/", "http://a.a."},
      {"many non-ASCII labels", "http://" + repeat("\xC3\x9F.", kN / 10) + "/", "http://xn--zca.xn--zca."},
      // Refused for its length (the URL Standard has no limit; see the next test).
      {"long non-ASCII label", "http://" + repeat("\xC3\x9F", kN) + "/", "", true},
      {"long IPv6 text", "http://[" + repeat("1:", kN) + "]/", "", true},
      {"long opaque host", "sc://" + repeat("%", kN) + "/", "sc://%%%"},
      {"long query", "http://h/?" + repeat("a=b&", kN), "http://h/?a=b&a=b"},
      {"many tabs and newlines", "ht\ttp://h/" + repeat("\t\n\r", kN) + "x", "http://h/x"},
      {"many spaces before a fragment", "sc:" + repeat(" ", kN) + "#f", "sc:    "},
      {"many backslashes", "http:" + repeat("\\", kN) + "h/", "http://h/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = Url::parse(c.input);
    if (c.fails) {
      EXPECT_FALSE(result);
      // A refused input has no href to check.
      continue;
    }
    ASSERT_TRUE(result) << describe(result.error());
    // Only the first 80 bytes are printed, as the whole href can run to hundreds of thousands.
    EXPECT_TRUE(result->href().starts_with(c.href_prefix)) << result->href().substr(0, 80);
    // Compares the whole text, so the part after the prefix is covered too.
    EXPECT_EQ(must_parse(result->href()).href(), result->href());
  }
}

// Domains too long for one ICU call are converted in pieces of whole labels; the result must be
// that of the whole domain: the bidi rule spans every label once one holds right-to-left text.
TEST(LongDomains, ConvertAsOneDomain) {
  // 10,000 characters of plain labels, which put the first and last label of a host far apart.
  const std::string labels = repeat("a.", 5'000);
  // "1a" starts with a digit, which the bidi rule forbids only in a domain with a right-to-left
  // label. U+05D0 is such a letter and stands at the other end, so a piece judged by itself would
  // be accepted. With U+00DF in its place the same "1a" is fine.
  const struct {
    const char* name;
    // U+FF21 takes three bytes in UTF-8, so 20,000 of them make 60,000 bytes, below the 65,536 of
    // 64 KiB, and 30,000 make 90,000, above it. In the separator row each repetition holds four
    // labels, so 1,000 repetitions give 4,000 times "xn--zca.".
    std::string host;
    std::optional<std::string> expected;  // absent: the parse fails
  } cases[] = {
      {"right-to-left label last, a label breaking the bidi rule first", "1a." + labels + "\u05D0", std::nullopt},
      {"right-to-left label first, a label breaking the bidi rule last", "\u05D0." + labels + "1a", std::nullopt},
      {"no right-to-left text: the bidi rule does not apply", "1a." + labels + "\u00DF", "1a." + labels + "xn--zca"},
      {"right-to-left labels in a domain that keeps the rule", "\u05D0." + labels + "\u05D1",
       "xn--4db." + labels + "xn--5db"},
      {"every kind of separator, and a final one", repeat("\u00DF\u3002\u00DF\uFF0E\u00DF\uFF61\u00DF.", 1'000),
       repeat("xn--zca.", 4'000)},
      {"a refused label in a later piece", labels + "a\u200D", std::nullopt},
      // A label is never split; one longer than 64 KiB is refused, even one that maps to ASCII.
      {"a long label that maps to ASCII", repeat("\uFF21", 20'000) + ".b", repeat("a", 20'000) + ".b"},
      {"a label too long to convert", repeat("\uFF21", 30'000) + ".b", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = Url::parse("https://" + c.host + "/");
    if (!c.expected) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result) << describe(result.error());
    // The whole host is compared, so a label lost or doubled where two pieces meet would show.
    EXPECT_EQ(result->host().value_or(""), *c.expected);
  }
}

// The fuzzer's slowest and largest inputs (tests/unit/url/fuzz_inputs/), with their outcome and
// the fuzzer's invariants: a parsed URL is a fixed point, form pairs survive a round trip.
struct FuzzInputCase {
  const char* file;
  std::optional<std::string_view> href_prefix;  // absent: must fail with `error`
  // Read only in rows without a prefix; the default lets the other rows leave it out.
  UrlError error = UrlError::MissingScheme;
};

TEST(FuzzInputs, OutcomeAndInvariants) {
  const FuzzInputCase cases[] = {
      {"slowest-file-url-form-pairs", "file:///A/&p&:t/&wss&/+&&&&%EF%BF%BD&%&+&/%EF%BF%BD%EF%BF%BD&&"},
      {"large-2711-bytes", "file:///A/&p&:t/&wss&/+&&&&%EF%BF%BD&%&+&/"},
      // UTS #46 lets the C0 controls through (UseSTD3ASCIIRules is off); the host parser refuses them.
      {"slow-idna-fullwidth-userinfo", std::nullopt, UrlError::DomainInvalidCodePoint},
      {"slowest-per-byte-idna-separator", std::nullopt, UrlError::MissingScheme},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Opened in binary mode so that the bytes arrive unchanged, line endings included.
    std::ifstream in(std::string(TIDEWELL_SOURCE_DIR) + "/tests/unit/url/fuzz_inputs/" + c.file, std::ios::binary);
    // A file that can't be opened has to stop the test here. It would otherwise read as empty
    // input, which fails with MissingScheme, the very error one of the rows expects.
    ASSERT_TRUE(in);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string input = bytes.str();
    const ParseResult result = Url::parse(input);
    if (c.href_prefix) {
      ASSERT_TRUE(result) << describe(result.error());
      EXPECT_TRUE(result->href().starts_with(*c.href_prefix)) << result->href();
      EXPECT_EQ(must_parse(result->href()).href(), result->href());
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), c.error);
    }
    // The form parser takes any bytes, so it also runs on the inputs that are no URL.
    const QueryPairs pairs = form_urlencoded_parse(input);
    // Compares pairs and not text, because the text may change on the way: "&&a&&" parses to one
    // pair, which is written as "a=".
    EXPECT_EQ(form_urlencoded_parse(form_urlencoded_serialize(pairs)), pairs);
  }
}

TEST(Origin, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://u:p@App.Tidewell.test:443/x?y#z", "https://app.tidewell.test"},
      {"http://h:8080/", "http://h:8080"},
      {"blob:https://h:1/uuid", "https://h:1"},
      {"blob:sc://h/uuid", "null"},
      {"file:///x", "null"},
      {"tidewell://auth?code=1", "null"},
  };
  for (const auto& [input, origin] : cases) {
    SCOPED_TRACE(input);
    // An origin is scheme, host and port only: credentials, path and the default port 443 go, and
    // the host is in lower case. A blob URL takes the origin of the http or https URL inside it.
    // Others give the string "null", not an empty one.
    EXPECT_EQ(must_parse(input).origin(), origin);
  }
}

}  // namespace
}  // namespace tidewell::url
