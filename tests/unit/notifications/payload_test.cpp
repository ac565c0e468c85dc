// Decoding of a "notification" event's data: the accepted forms, and errors that name what is wrong
// and end with the line and column where decoding stopped.

#include "notifications/payload.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "text/utf8.h"

namespace tidewell::notifications {
namespace {

// Whether payload is set selects the branch the test takes. The two error fields default to empty
// so that rows which decode can leave them out.
struct PayloadCase {
  std::string name;
  std::string data;
  std::optional<NotificationPayload> payload;  // set when decoding succeeds
  std::string error_part = {};                 // otherwise: text the error contains
  std::string position = {};                   // and how it ends, "line L column C"
};

// Prints the name alone; the data of the deep nesting row would otherwise put more than 20,000
// characters into a message.
void PrintTo(const PayloadCase& c, std::ostream* os) { *os << c.name; }

NotificationPayload shown(std::string title, std::string body) { return {std::move(title), std::move(body)}; }

// Leaves the payload unset, which marks the row as a failure, and asks for both error texts so
// that no rejected row can omit its position.
PayloadCase rejected(std::string name, std::string data, std::string error_part, std::string position) {
  return {std::move(name), std::move(data), std::nullopt, std::move(error_part), std::move(position)};
}

// An ignored member nested 10,000 arrays deep. A reader that recursed once per bracket would use
// that many stack frames just to skip it. It must stay above kCases, which copies it during static
// initialisation, in the order of definition.
const std::string kDeepIgnored =
    R"({"title":"A","body":"B","x":)" + std::string(10000, '[') + std::string(10000, ']') + "}";

// Positions show when each error is noticed. In {"title":"A"} the missing body is known at the
// closing brace, column 13. A repeated title is reported at the end of its second name, column 20,
// before its value is read, so an equal value makes no difference. A wrong type is reported at
// once, at the opening bracket for an object or array, while a wrong array length waits for the
// closing bracket: three strings give column 13.
const PayloadCase kCases[] = {
    {"object", R"({"title":"A","body":"B"})", shown("A", "B")},
    {"members_in_either_order", R"({"body":"B","title":"A"})", shown("A", "B")},
    {"other_members_ignored",
     R"({"id":7,"title":"A","meta":{"title":1,"body":[null,{"a":true}]},"body":"B","tags":["x"]})", shown("A", "B")},
    {"repeated_other_member_ignored", R"({"x":1,"x":2,"title":"A","body":"B"})", shown("A", "B")},
    {"deep_nesting_in_other_member", kDeepIgnored, shown("A", "B")},
    {"two_string_array", R"(["A","B"])", shown("A", "B")},
    {"empty_strings", R"({"title":"","body":""})", shown("", "")},
    {"escapes_decoded", R"({"title":"line\nbreak\t\"q\" \\ \/","body":"caf\u00e9 \ud83d\ude00"})",
     shown("line\nbreak\t\"q\" \\ /", "caf\xC3\xA9 \xF0\x9F\x98\x80")},
    {"raw_utf8_kept", "{\"title\":\"caf\xC3\xA9\",\"body\":\"\xE2\x82\xAC\"}", shown("caf\xC3\xA9", "\xE2\x82\xAC")},
    {"escaped_member_name", R"({"\u0074itle":"A","body":"B"})", shown("A", "B")},
    {"white_space_around_and_after", " \r\n\t{ \"title\" : \"A\" ,\n \"body\":\"B\" }\n\r\n \t", shown("A", "B")},
    {"white_space_in_array", "[ \"A\" ,\n\"B\" ]\n", shown("A", "B")},
    {"numbers_beyond_double_range_in_other_members",
     R"({"x":1e999,"title":"A","y":[-1e999,1e-999,{"z":123e45678}],"s":"1e999","body":"B"})", shown("A", "B")},
    {"leading_byte_order_mark_skipped", "\xEF\xBB\xBF{\"title\":\"A\",\"body\":\"B\"}", shown("A", "B")},

    rejected("missing_body", R"({"title":"A"})", "missing field `body`", "line 1 column 13"),
    rejected("missing_title", R"({"body":"B"})", "missing field `title`", "line 1 column 12"),
    rejected("empty_object_reports_title_first", "{}", "missing field `title`", "line 1 column 2"),
    rejected("nested_title_does_not_count", R"({"meta":{"title":"x"},"body":"B"})", "missing field `title`",
             "line 1 column 33"),
    rejected("member_name_case_matters", R"({"Title":"A","body":"B"})", "missing field `title`", "line 1 column 24"),
    rejected("position_on_later_line", "{\n  \"title\": \"A\"\n}", "missing field `body`", "line 3 column 1"),
    rejected("body_null", R"({"title":"A","body":null})", "invalid type: null, expected a string for field `body`",
             "line 1 column 24"),
    rejected("title_number", R"({"title":12,"body":"B"})", "invalid type: number, expected a string for field `title`",
             "line 1 column 11"),
    rejected("title_number_at_end_of_input", R"({"title":-1.5e3)",
             "invalid type: number, expected a string for field `title`", "line 1 column 15"),
    rejected("body_boolean", R"({"title":"A","body":false})",
             "invalid type: boolean, expected a string for field `body`", "line 1 column 25"),
    rejected("body_object", R"({"title":"A","body":{"text":"B"}})",
             "invalid type: object, expected a string for field `body`", "line 1 column 21"),
    rejected("title_array", R"({"title":["A"],"body":"B"})", "invalid type: array, expected a string for field `title`",
             "line 1 column 10"),
    rejected("duplicate_title", R"({"title":"A","title":"B","body":"C"})", "duplicate field `title`",
             "line 1 column 20"),
    rejected("duplicate_body", R"({"title":"A","body":"B","body":"C"})", "duplicate field `body`", "line 1 column 30"),
    rejected("duplicate_with_equal_value", R"({"title":"A","body":"B","title":"A"})", "duplicate field `title`",
             "line 1 column 31"),
    rejected("array_of_one", R"(["A"])", "invalid length 1, expected an array of two strings", "line 1 column 5"),
    rejected("array_of_three", R"(["A","B","C"])", "invalid length 3, expected an array of two strings",
             "line 1 column 13"),
    rejected("empty_array", "[]", "invalid length 0, expected an array of two strings", "line 1 column 2"),
    rejected("array_with_number", R"(["A",2])", "invalid type: number, expected a string for `body` (array element 1)",
             "line 1 column 6"),
    rejected("array_with_nested_array", R"([["A"],"B"])",
             "invalid type: array, expected a string for `title` (array element 0)", "line 1 column 2"),
    rejected("top_level_string", R"("A")", "invalid type: string, expected an object with `title` and `body`",
             "line 1 column 3"),
    rejected("top_level_number", "42", "invalid type: number, expected an object", "line 1 column 2"),
    rejected("top_level_null", "null", "invalid type: null, expected an object", "line 1 column 4"),
    rejected("text_after_the_value", R"({"title":"A","body":"B"} x)", "expected end of input", "line 1 column 26"),
    rejected("second_value_after_the_value", R"({"title":"A","body":"B"}{})", "expected end of input",
             "line 1 column 25"),
    rejected("comment_after_the_value", "{\"title\":\"A\",\"body\":\"B\"}\n// note", "expected end of input",
             "line 2 column 1"),
    rejected("empty_data", "", "unexpected end of input", "line 1 column 1"),
    rejected("not_json", "hello", "invalid literal", "line 1 column 1"),
    rejected("unclosed_object", R"({"title":"A")", "unexpected end of input", "line 1 column 13"),
    rejected("trailing_comma", R"({"title":"A","body":"B",})", "syntax error", "line 1 column 25"),
    rejected("unescaped_line_feed_in_string", "{\"title\":\"a\nb\",\"body\":\"B\"}", "control character",
             "line 2 column 0"),
    rejected("invalid_utf8_in_string", "{\"title\":\"\xFF\",\"body\":\"B\"}", "ill-formed UTF-8", "line 1 column 11"),
    rejected("lone_surrogate_escape", R"({"title":"\ud800","body":"B"})", "surrogate", "line 1 column 17"),
    // A number a double cannot hold is still only a number: ignored in another member, a type
    // error in place of a string.
    rejected("huge_number_as_title", R"({"title":1e999,"body":"B"})", "invalid type: number", "line 1 column 10"),
    rejected("huge_negative_number_as_the_value", "-1e999", "invalid type: number", "line 1 column 1"),
    rejected("error_after_a_huge_number_keeps_its_position", R"({"x":1e999,"title":"A"})", "missing field `body`",
             "line 1 column 23"),
};

// Adds nothing to the base class; it gives the parameterised test its name.
class PayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadTest, Decodes) {
  const PayloadCase& c = GetParam();
  const Result<NotificationPayload> result = parse_notification_payload(c.data);
  if (c.payload) {
    // The error text is read just when the assertion fails, which is when the result holds one.
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value(), *c.payload);
    // Leaves before the failure checks below, which read an error that a decoded result does not
    // have.
    return;
  }
  // The streamed value is evaluated only if this assertion fails, and then the result did decode,
  // so there is a title to show.
  ASSERT_FALSE(result.ok()) << "decoded title=" << result.value().title;
  const std::string& error = result.error();
  // A substring is enough here, because part of the wording comes from the JSON reader and not
  // from this module.
  EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  // The position must be the very end of the text. Matching the suffix from " at " onwards
  // compares the complete line and column, so an expected column 3 does not accept column 13.
  EXPECT_TRUE(error.ends_with(" at " + c.position)) << error;
  // The text goes into a log line as it stands.
  EXPECT_TRUE(text::is_valid_utf8(error)) << error;
  // This matters for the row with a raw line feed inside a string, as the UTF-8 check does for the
  // row with the byte FF: neither byte may be copied from the data into the message.
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// GoogleTest builds the test names from these, so a new row needs a unique name of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PayloadTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PayloadCase>& info) { return info.param.name; });

// The table looks for a part of the message and its end; this test compares the full text, so
// anything added in between or in front would fail here.
TEST(Payload, ErrorIsTheWholeTextForOwnErrors) {
  // The reader's wording is its own; these are ours and stay exact.
  EXPECT_EQ(parse_notification_payload(R"({"title":"A"})").error(), "missing field `body` at line 1 column 13");
  // The body is missing as well, but the duplicate wins because it is found at column 20, before
  // the object ends and absent members can be known.
  EXPECT_EQ(parse_notification_payload(R"({"title":"A","title":"B"})").error(),
            "duplicate field `title` at line 1 column 20");
}

}  // namespace
}  // namespace tidewell::notifications
