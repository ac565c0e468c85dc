#include "notifications/event_stream_parser.h"

#include <limits>
#include <utility>

namespace tidewell::notifications {
namespace {

bool is_plain_ascii(char c) noexcept {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && c != '\r' && c != '\n';
}

// The standard interprets a retry value of ASCII digits "as an integer in base ten"; a value too
// large for 64 bits is kept at the largest one instead of wrapping to a small number.
std::uint64_t parse_digits(std::string_view digits) noexcept {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t result = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (kMax - digit) / 10) return kMax;
    result = result * 10 + digit;
  }
  return result;
}

bool all_ascii_digits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::vector<EventStreamItem> EventStreamParser::feed(std::string_view bytes) {
  std::vector<EventStreamItem> out;
  const auto sink = [this, &out](char32_t code_point) { take(code_point, out); };
  std::size_t i = 0;
  while (i < bytes.size() && !failed_) {
    // Most of a stream is ASCII text; a run of it goes into the line in one piece instead of one
    // code point at a time. The result is the same as decoding each byte.
    if (started_ && decoder_.idle() && is_plain_ascii(bytes[i])) {
      std::size_t end = i + 1;
      while (end < bytes.size() && is_plain_ascii(bytes[end])) ++end;
      after_cr_ = false;
      append_to_line(bytes.substr(i, end - i), out);
      i = end;
      continue;
    }
    decoder_.push(static_cast<std::uint8_t>(bytes[i]), sink);
    ++i;
  }
  return out;
}

void EventStreamParser::take(char32_t code_point, std::vector<EventStreamItem>& out) {
  if (failed_) return;
  if (!started_) {
    started_ = true;
    // Decoding the stream strips one leading byte order mark; a second one is text.
    if (code_point == 0xFEFF) return;
  }
  if (code_point == '\r') {
    end_line(out);
    after_cr_ = true;
    return;
  }
  if (code_point == '\n') {
    // CRLF is one line end, also when the CR ended the previous chunk.
    if (after_cr_) {
      after_cr_ = false;
      return;
    }
    end_line(out);
    return;
  }
  after_cr_ = false;
  std::string encoded;
  text::append_utf8(encoded, code_point);
  append_to_line(encoded, out);
}

void EventStreamParser::append_to_line(std::string_view text, std::vector<EventStreamItem>& out) {
  if (in_comment_) return;
  if (line_.empty() && text.front() == ':') {
    // A comment line is dropped at its end anyway, so it is not kept: keep-alive comments of any
    // length cost nothing and do not count against the limit.
    in_comment_ = true;
    return;
  }
  if (buffered() + text.size() > limit_) {
    fail(out);
    return;
  }
  line_ += text;
}

void EventStreamParser::end_line(std::vector<EventStreamItem>& out) {
  if (in_comment_) {
    in_comment_ = false;
    return;
  }
  if (line_.empty()) {
    dispatch(out);
    return;
  }
  const std::string_view line = line_;
  const std::size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);
  process_field(field, value);
  line_.clear();
}

void EventStreamParser::process_field(std::string_view field, std::string_view value) {
  if (field == "event") {
    type_.assign(value);
  } else if (field == "data") {
    data_ += value;
    data_ += '\n';
  } else if (field == "retry") {
    if (all_ascii_digits(value)) retry_ = parse_digits(value);
  }
  // Any other field is ignored. That includes `id`: the standard keeps the last event ID for the
  // next connection's Last-Event-ID header, which this client never sends, and keeping it would
  // let the server park up to a line's worth of memory outside the limit, copied into every event.
}

void EventStreamParser::dispatch(std::vector<EventStreamItem>& out) {
  if (data_.empty()) {
    type_.clear();
    return;
  }
  if (data_.back() == '\n') data_.pop_back();
  ServerSentEvent event;
  event.type = type_.empty() ? std::string("message") : std::move(type_);
  event.data = std::move(data_);
  event.retry = retry_;
  out.emplace_back(std::move(event));
  data_.clear();
  type_.clear();
}

void EventStreamParser::fail(std::vector<EventStreamItem>& out) {
  failed_ = true;
  out.emplace_back(StreamError{"event stream: a line or event exceeded " + std::to_string(limit_) + " bytes"});
  // Give the memory back now; the parser is done.
  line_ = std::string();
  data_ = std::string();
  type_ = std::string();
}

}  // namespace tidewell::notifications
