// The service cookie header and the session value read from it.

#include "notifications/session_cookie.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tidewell::notifications {
namespace {

// Table rows and two standalone tests pin down how a list of cookies is joined into one header,
// how the session value is read back out of such a header, and which strings may be sent as a
// header value. Each table row runs as its own named test, reached through GetParam(). Absent and
// empty are kept apart in both directions: no match or no cookies gives nullopt, while a matching
// cookie with nothing after the equals sign gives "".
struct SessionCase {
  std::string name;
  std::string header;
  std::optional<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it the struct would be dumped as raw bytes.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

// White space is trimmed from the piece between semicolons, not from the value: "
// tidewell_session=abc \t" gives "abc", but "tidewell_session= abc" keeps its inner space. Some
// literals are split in two because a hex escape takes in every hex digit after it, so "\xA0" and
// "b" must stay separate.
const SessionCase kSessionCases[] = {
    {"only_the_session_cookie", "tidewell_session=abc", "abc"},
    {"after_another_cookie", "theme=dark; tidewell_session=abc", "abc"},
    {"no_session_cookie", "theme=dark; lang=en", std::nullopt},
    {"empty_header", "", std::nullopt},
    {"empty_value_is_present", "tidewell_session=", ""},
    {"value_keeps_later_equals_signs", "tidewell_session=a=b==", "a=b=="},
    {"first_of_two_wins", "tidewell_session=first; tidewell_session=second", "first"},
    {"name_case_differs", "Tidewell_session=abc", std::nullopt},
    {"name_with_extra_characters", "tidewell_session2=abc; xtidewell_session=abc", std::nullopt},
    {"space_before_equals_does_not_match", "tidewell_session =abc", std::nullopt},
    {"space_after_equals_is_part_of_the_value", "tidewell_session= abc", " abc"},
    {"piece_trimmed_at_both_ends", "x=1;  tidewell_session=abc \t; y=2", "abc"},
    {"ascii_control_white_space_trimmed",
     "\x0B\x0C\x0A"
     "tidewell_session=abc\x0D",
     "abc"},
    {"no_break_and_ideographic_space_trimmed", "\xC2\xA0tidewell_session=abc\xE3\x80\x80", "abc"},
    {"next_line_and_hair_space_trimmed", "\xC2\x85\xE2\x80\x8Atidewell_session=v\xE2\x80\xA8\xE2\x81\x9F", "v"},
    {"white_space_inside_value_kept",
     "tidewell_session=a\xC2\xA0"
     "b",
     "a\xC2\xA0"
     "b"},
    {"zero_width_space_is_not_white_space", "\xE2\x80\x8Btidewell_session=abc", std::nullopt},
    {"byte_order_mark_is_not_white_space", "tidewell_session=abc\xEF\xBB\xBF", "abc\xEF\xBB\xBF"},
    {"broken_utf8_is_not_white_space", "\xC2tidewell_session=abc", std::nullopt},
    {"empty_pieces_skipped", ";;tidewell_session=x;", "x"},
    {"piece_without_equals_skipped", "tidewell_session; tidewell_session=x", "x"},
    {"empty_name_pair_skipped", "=; tidewell_session=x", "x"},
};

class SessionValueTest : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionValueTest, Reads) { EXPECT_EQ(session_value(GetParam().header), GetParam().expected); }

// The lambda supplies the test name suffix, so row names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SessionValueTest, testing::ValuesIn(kSessionCases),
                         [](const testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

struct HeaderCase {
  std::string name;
  std::vector<Cookie> cookies;
  std::optional<std::string> expected;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

// Nothing is quoted or escaped when joining, so {"b", "a=b"} comes out as "b=a=b".
const HeaderCase kHeaderCases[] = {
    {"no_cookies_is_absent", {}, std::nullopt},
    {"one_cookie", {{"a", "1"}}, "a=1"},
    {"in_the_given_order",
     {{"theme", "dark"}, {"tidewell_session", "s1"}, {"a", ""}},
     "theme=dark; tidewell_session=s1; a="},
    {"empty_name_and_value", {{"", ""}}, "="},
    {"values_as_stored", {{"q", "\"x y\""}, {"b", "a=b"}}, "q=\"x y\"; b=a=b"},
};

class ServiceCookieHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ServiceCookieHeaderTest, Joins) { EXPECT_EQ(service_cookie_header(GetParam().cookies), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, ServiceCookieHeaderTest, testing::ValuesIn(kHeaderCases),
                         [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// The joined header is "theme=dark; tidewell_session=a=b; tidewell_session=old". Reading stops at
// the first match and splits it at its first equals sign, which leaves "a=b". The dereference
// relies on the list not being empty.
TEST(SessionCookie, SessionValueOfAJoinedHeader) {
  const std::vector<Cookie> cookies = {{"theme", "dark"}, {"tidewell_session", "a=b"}, {"tidewell_session", "old"}};
  EXPECT_EQ(session_value(*service_cookie_header(cookies)), "a=b");
}

TEST(SessionCookie, HeaderValueValidity) {
  struct Case {
    std::string value;
    bool valid;
  };
  // Tab is the one control character accepted here. The row with a NUL passes its length, 3,
  // because a string built from the bare literal would end at the NUL.
  const Case cases[] = {
      {"tidewell_session=abc; a=b", true},
      {"", true},
      {"a\tb", true},
      {"caf\xC3\xA9 \xFF", true},  // bytes above ASCII are opaque to HTTP
      {"a\rb", false},
      {"a\nX-Injected: 1", false},
      {std::string("a\0b", 3), false},
      {"a\x1F", false},
      {"a\x7F", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_header_value(c.value), c.valid) << testing::PrintToString(c.value);
}

}  // namespace
}  // namespace tidewell::notifications
