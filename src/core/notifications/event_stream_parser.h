#pragma once
// Parser of the `text/event-stream` format (HTML Living Standard, "Server-sent events"), without
// any I/O: bytes go in as they arrive, in chunks of any size, and complete events come out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/utf8_decoder.h"

namespace tidewell::notifications {

// One dispatched event. All texts are valid UTF-8.
struct ServerSentEvent {
  std::string type;                    // the `event` field, or "message" when the event named no type
  std::string data;                    // the `data` lines joined with LF
  std::optional<std::uint64_t> retry;  // the reconnection time in ms last set by a `retry` field

  friend bool operator==(const ServerSentEvent&, const ServerSentEvent&) = default;
};

// The stream cannot go on: the parser's buffer limit was exceeded, or (from the transport, not
// from this parser) reading the body failed.
struct StreamError {
  std::string message;

  friend bool operator==(const StreamError&, const StreamError&) = default;
};

using EventStreamItem = std::variant<ServerSentEvent, StreamError>;

class EventStreamParser {
 public:
  // What one event in the making may hold: the line being read plus the event's data and type.
  //
  // A notification is a calendar item's title and a short body, far below 1 KiB; 1 MiB leaves three
  // orders of magnitude for any legitimate event while bounding what a broken or hostile server, or
  // a proxy answering with something that is not an event stream (a large body without line ends),
  // can make the shell hold for one connection. Going over it means the stream is not what we
  // expect, so the parser reports an error and the client reconnects, as after a read error.
  static constexpr std::size_t kDefaultLimit = std::size_t{1} << 20;

  explicit EventStreamParser(std::size_t limit = kDefaultLimit) noexcept : limit_(limit) {}

  // Parses the next bytes of the body and returns the events they complete, in order. Once the
  // limit is exceeded the result ends with one StreamError and every later call returns nothing.
  //
  // The end of the body needs no call: an event that has not been ended by a blank line is never
  // dispatched, so the caller just drops the parser.
  std::vector<EventStreamItem> feed(std::string_view bytes);

  // Bytes held for the event in the making (line, data and type), for tests and fuzzing.
  std::size_t buffered() const noexcept { return line_.size() + data_.size() + type_.size(); }

 private:
  void take(char32_t code_point, std::vector<EventStreamItem>& out);
  void append_to_line(std::string_view text, std::vector<EventStreamItem>& out);
  void end_line(std::vector<EventStreamItem>& out);
  void process_field(std::string_view field, std::string_view value);
  void dispatch(std::vector<EventStreamItem>& out);
  void fail(std::vector<EventStreamItem>& out);

  std::size_t limit_;
  text::Utf8Decoder decoder_;
  std::string line_;
  std::string data_;
  std::string type_;
  std::optional<std::uint64_t> retry_;
  bool started_ = false;     // the first code point has been seen (a BOM there is dropped)
  bool after_cr_ = false;    // the last line ended with CR, so an LF right after is part of it
  bool in_comment_ = false;  // the current line began with ':' and is being skipped
  bool failed_ = false;
};

}  // namespace tidewell::notifications
