// The event-stream parser against the HTML standard's `text/event-stream` rules. Every case runs
// three ways: the whole input in one feed, one byte per feed (every chunk boundary, including
// between CR and LF and inside a UTF-8 sequence), and followed by the start of another event that
// never ends, which must not be dispatched.

#include "notifications/event_stream_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::notifications {

// Readable failure output.
void PrintTo(const EventStreamItem& item, std::ostream* os) {
  // get_if gives null when the item holds the other alternative, which the else branch then reads.
  // PrintToString quotes and escapes the text, so line ends and NUL bytes in the data show up in a
  // failure message.
  if (const auto* e = std::get_if<ServerSentEvent>(&item)) {
    *os << "event{type=" << testing::PrintToString(e->type) << " data=" << testing::PrintToString(e->data)
        << " retry=" << (e->retry ? std::to_string(*e->retry) : "none") << "}";
  } else {
    *os << "error{" << std::get<StreamError>(item).message << "}";
  }
}

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// The defaults describe an event from a stream that has sent neither an event field nor a retry
// field: type "message" and no retry value.
EventStreamItem ev(std::string data, std::string type = "message", std::optional<std::uint64_t> retry = std::nullopt) {
  return ServerSentEvent{std::move(type), std::move(data), retry};
}

// The limit is part of the message, so comparing items also checks the number reported: a limit of
// 24 must read "exceeded 24 bytes".
EventStreamItem overflow(std::size_t limit) {
  return StreamError{"event stream: a line or event exceeded " + std::to_string(limit) + " bytes"};
}

// The input is a view of a string literal, which lives as long as the program. A row with a NUL
// byte needs the sv suffix, since a view made from a plain literal ends at the first NUL and the
// rest of the row would go untested.
struct ParserCase {
  std::string name;
  std::string_view input;
  std::vector<EventStreamItem> expected;
  std::size_t limit = EventStreamParser::kDefaultLimit;
};

// Prints the name instead of the raw input, which may hold control characters or broken UTF-8.
void PrintTo(const ParserCase& c, std::ostream* os) { *os << c.name; }

// Small enough to count by hand: "data: " takes 6 bytes, so a line with 18 more is exactly at the
// limit and passes, and one with 19 more fails.
constexpr std::size_t kSmall = 24;

// Some rows turn on one detail. Both events in the retry row carry 3000, so the value outlives the
// event that set it. "retry:  5" has two spaces; one is stripped and the other makes the value not
// all digits. A second BOM becomes part of the field name, so that line is an unknown field. In
// the row that overflows across lines, the joined data would be 23 bytes with its line feeds,
// below 24, so the limit counts more than the decoded data.
const ParserCase kCases[] = {
    {"one_data_line", "data: hello\n\n", {ev("hello")}},
    {"named_type", "event: notification\ndata: {}\n\n", {ev("{}", "notification")}},
    {"type_is_case_sensitive_text", "event: Notification\ndata: x\n\n", {ev("x", "Notification")}},
    {"data_lines_joined_with_lf", "data: a\ndata: b\ndata: c\n\n", {ev("a\nb\nc")}},
    {"empty_data_line_adds_an_empty_line", "data:\ndata: x\ndata:\n\n", {ev("\nx\n")}},
    {"data_with_nothing_dispatches_empty_data", "data:\n\n", {ev("")}},
    {"two_empty_data_lines", "data\ndata\n\n", {ev("\n")}},
    {"only_trailing_lf_of_data_removed", "data: a\ndata:\ndata:\n\n", {ev("a\n\n")}},
    {"crlf_line_ends", "event: n\r\ndata: a\r\ndata: b\r\n\r\n", {ev("a\nb", "n")}},
    {"lone_cr_line_ends", "data: a\rdata: b\r\rdata: c\r\r", {ev("a\nb"), ev("c")}},
    {"mixed_line_ends", "data: a\r\n\ndata: b\n\rdata: c\r\r\n", {ev("a"), ev("b"), ev("c")}},
    {"cr_lf_pair_is_one_line_end_not_a_blank_line", "data: a\r\ndata: b\r\n\r\n", {ev("a\nb")}},
    {"lf_cr_is_two_line_ends", "data: a\n\rdata: b\n\n", {ev("a"), ev("b")}},
    {"comment_lines_ignored", ": hello\ndata: a\n:\n: more\ndata: b\n\n", {ev("a\nb")}},
    {"comment_alone_is_no_blank_line", "data: a\n: keep-alive\ndata: b\n\n", {ev("a\nb")}},
    {"one_leading_space_stripped", "data:  two\ndata:none\ndata: \n\n", {ev(" two\nnone\n")}},
    {"colon_in_value_kept", "data: a: b:c\n\n", {ev("a: b:c")}},
    {"tab_after_colon_kept", "data:\tx\n\n", {ev("\tx")}},
    {"space_before_colon_makes_another_field", "data : x\n\ndata: y\n\n", {ev("y")}},
    {"field_names_are_case_sensitive", "Data: x\nEVENT: n\n\ndata: y\n\n", {ev("y")}},
    {"unknown_fields_ignored", "foo: bar\nfoo\ndata: x\n\n", {ev("x")}},
    {"blank_line_without_data_dispatches_nothing_and_resets_type", "event: n\n\ndata: x\n\n", {ev("x")}},
    {"empty_event_field_means_message", "event\ndata: x\n\n", {ev("x")}},
    {"later_event_field_wins", "event: a\nevent: b\ndata: x\n\n", {ev("x", "b")}},
    {"blank_lines_between_events", "\n\n\ndata: a\n\n\n\ndata: b\n\n", {ev("a"), ev("b")}},
    // Ids are parsed as fields and dropped: the client never sends Last-Event-ID.
    {"id_lines_are_not_kept", "id: 7\ndata: a\n\nid\ndata: b\n\nid: a\0b\ndata: x\n\n"sv, {ev("a"), ev("b"), ev("x")}},
    {"nul_in_data_kept", "data: a\0b\n\n"sv, {ev("a\0b"s)}},
    {"retry_digits_parsed",
     "retry: 3000\ndata: a\n\ndata: b\n\n",
     {ev("a", "message", 3000), ev("b", "message", 3000)}},
    {"retry_not_all_digits_ignored", "retry: 30x\nretry: -1\nretry:\nretry:  5\ndata: a\n\n", {ev("a")}},
    {"retry_beyond_64_bits_saturates", "retry: 99999999999999999999999\ndata: a\n\n", {ev("a", "message", UINT64_MAX)}},
    {"leading_bom_stripped",
     "\xEF\xBB\xBF"
     "data: a\n\n",
     {ev("a")}},
    {"only_one_bom_stripped",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "data: a\n\ndata: b\n\n",
     {ev("b")}},
    {"bom_later_is_text",
     "data: \xEF\xBB\xBF"
     "a\n\n",
     {ev("\xEF\xBB\xBF"
         "a")}},
    {"utf8_kept",
     "data: caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n\n",
     {ev("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")}},
    {"invalid_bytes_replaced",
     "data: \xFF"
     "a\xC0\xAF"
     "b\n\n",
     {ev("\xEF\xBF\xBD"
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b")}},
    {"truncated_sequence_is_one_replacement",
     "data: \xE2\x82"
     "a\n\n",
     {ev("\xEF\xBF\xBD"
         "a")}},
    {"truncated_sequence_before_line_end", "data: \xE2\x82\n\n", {ev("\xEF\xBF\xBD")}},
    {"surrogate_is_three_replacements", "data: \xED\xA0\x80\n\n", {ev("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD")}},
    {"truncated_sequence_in_field_name", "dat\xC3\n\ndata: x\n\n", {ev("x")}},
    {"event_without_blank_line_at_end_not_dispatched", "data: a\n\ndata: b\n", {ev("a")}},
    {"unterminated_line_at_end_not_dispatched", "data: a\n\ndata: b", {ev("a")}},
    {"lone_cr_at_end_ends_the_line_only", "data: a\r", {}},
    {"empty_input", "", {}},
    // The limit counts what one event holds; kSmall is 24 bytes.
    {"line_at_the_limit_passes", "data: 456789012345678901\n\n", {ev("456789012345678901")}, kSmall},
    {"line_over_the_limit_fails", "data: 4567890123456789012\n\n", {overflow(kSmall)}, kSmall},
    {"event_over_the_limit_across_lines_fails", "data: 0123456789\ndata: 01234567890\n\n", {overflow(kSmall)}, kSmall},
    {"events_before_the_overflow_are_delivered",
     "data: a\n\ndata: 01234567890123456789\n\ndata: b\n\n",
     {ev("a"), overflow(kSmall)},
     kSmall},
    {"limit_is_per_event", "data: 0123456789\n\ndata: 0123456789\n\n", {ev("0123456789"), ev("0123456789")}, kSmall},
    {"comments_do_not_count_against_the_limit",
     ": 0123456789012345678901234567890123456789\ndata: a\n\n",
     {ev("a")},
     kSmall},
    {"unterminated_line_over_the_limit_fails", "data: 012345678901234567890123456789", {overflow(kSmall)}, kSmall},
};

// Appends what one feed returns to the items collected so far. The list is passed and returned by
// value, so a caller feeding in pieces can move it in and take it back without copying the earlier
// items.
std::vector<EventStreamItem> feed_all(EventStreamParser& parser, std::string_view bytes,
                                      std::vector<EventStreamItem> items = {}) {
  for (EventStreamItem& item : parser.feed(bytes)) items.push_back(std::move(item));
  return items;
}

// Holds no state of its own: each test builds a new parser with the row's limit, so nothing
// carries over from one row to the next.
class EventStreamParserTest : public testing::TestWithParam<ParserCase> {};

TEST_P(EventStreamParserTest, Whole) {
  EventStreamParser parser(GetParam().limit);
  EXPECT_EQ(feed_all(parser, GetParam().input), GetParam().expected);
  // The bound must hold after overflow rows too, so a failed parser may not keep the oversized
  // line.
  EXPECT_LE(parser.buffered(), GetParam().limit);
}

TEST_P(EventStreamParserTest, OneByteAtATime) {
  EventStreamParser parser(GetParam().limit);
  std::vector<EventStreamItem> items;
  for (const char c : GetParam().input) {
    // The view points at the loop's own variable, which is gone after this pass. The parser must
    // therefore copy any byte it still needs before feed returns.
    items = feed_all(parser, std::string_view(&c, 1), std::move(items));
    EXPECT_LE(parser.buffered(), GetParam().limit);
  }
  EXPECT_EQ(items, GetParam().expected);
}

TEST_P(EventStreamParserTest, FollowedByAnEventThatNeverEnds) {
  // Ten bytes, no line end: it can only extend the last unfinished line, which never dispatches.
  EventStreamParser parser(GetParam().limit);
  // Building the string from the view keeps embedded NUL bytes. In the kSmall rows the ten added
  // bytes stay under the limit of 24 by themselves, so the tail cannot cause an overflow that the
  // row does not expect.
  const std::string input = std::string(GetParam().input) + "data: tail";
  EXPECT_EQ(feed_all(parser, input), GetParam().expected);
}

// The row name becomes part of the test name, so GoogleTest requires it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EventStreamParserTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ParserCase>& info) { return info.param.name; });

// The blank line arrives in a feed of its own. The first call returns nothing because the event is
// still open, the second returns it once, and after the last event the buffer is empty.
TEST(EventStreamParser, CompletedEventInOneFeedIsNotRepeatedByTheNext) {
  EventStreamParser parser;
  EXPECT_EQ(parser.feed("data: a\n"), std::vector<EventStreamItem>{});
  EXPECT_EQ(parser.feed("\n"), std::vector<EventStreamItem>{ev("a")});
  EXPECT_EQ(parser.feed("data: b\n\n"), std::vector<EventStreamItem>{ev("b")});
  EXPECT_EQ(parser.buffered(), 0u);
}

// An overflow is final. The second feed holds a blank line and then a complete, short event, yet
// it yields no items, not even the error again, and nothing is buffered.
TEST(EventStreamParser, NothingAfterAnOverflow) {
  EventStreamParser parser(kSmall);
  EXPECT_EQ(parser.feed("data: 0123456789012345678901234\n"), std::vector<EventStreamItem>{overflow(kSmall)});
  EXPECT_EQ(parser.feed("\ndata: a\n\n"), std::vector<EventStreamItem>{});
  EXPECT_EQ(parser.buffered(), 0u);
}

TEST(EventStreamParser, DefaultLimitIsOneMebibyte) {
  // The line is one byte short of the limit, and its line feed brings it exactly to the limit, so
  // the event passes whether or not the line end is counted.
  const std::string big(EventStreamParser::kDefaultLimit - 7, 'x');  // "data: " + big + LF <= 1 MiB
  EventStreamParser parser;
  EXPECT_EQ(feed_all(parser, "data: " + big + "\n\n"), std::vector<EventStreamItem>{ev(big)});
  // Two more bytes put the line one over the limit even without its line feed. The same parser is
  // used again, so this also follows an event of nearly full size.
  EXPECT_EQ(feed_all(parser, "data: " + big + "xx\n\n"),
            std::vector<EventStreamItem>{overflow(EventStreamParser::kDefaultLimit)});
}

}  // namespace
}  // namespace tidewell::notifications
