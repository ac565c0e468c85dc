// Fuzz target for the text/event-stream parser.
//
// Invariant: any byte stream, cut into chunks in any way, parses to the same list of items (events,
// then at most one error, which ends the list), and never to a crash, an out-of-bounds access or
// more memory held by the parser than its limit, whatever the stream sends (ids included: they are
// not kept). Each event is valid UTF-8, its type is non-empty and holds no line end, and its data
// holds no CR (every CR ends a line). The input is parsed with the real 1 MiB limit and with a tiny one, so the
// overflow path is reached by small inputs too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "notifications/event_stream_parser.h"
#include "text/utf8.h"

namespace {

using tidewell::notifications::EventStreamItem;
using tidewell::notifications::EventStreamParser;
using tidewell::notifications::ServerSentEvent;
using tidewell::notifications::StreamError;

void check(bool condition) {
  if (!condition) std::abort();
}

// Feeds the input in chunks whose sizes come from `next_size`, checking the buffer after each.
template <class NextSize>
std::vector<EventStreamItem> parse(std::string_view input, std::size_t limit, NextSize next_size) {
  EventStreamParser parser(limit);
  std::vector<EventStreamItem> items;
  std::size_t pos = 0;
  while (pos < input.size()) {
    const std::size_t n = std::min(next_size(), input.size() - pos);
    for (EventStreamItem& item : parser.feed(input.substr(pos, n))) items.push_back(std::move(item));
    check(parser.buffered() <= limit);
    pos += n;
  }
  return items;
}

void check_items(const std::vector<EventStreamItem>& items, std::size_t limit) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto* error = std::get_if<StreamError>(&items[i])) {
      check(i + 1 == items.size());
      check(!error->message.empty());
      continue;
    }
    const auto& event = std::get<ServerSentEvent>(items[i]);
    check(!event.type.empty());
    check(event.data.size() <= limit && event.type.size() <= limit);
    check(tidewell::text::is_valid_utf8(event.type) && tidewell::text::is_valid_utf8(event.data));
    check(event.type.find_first_of("\r\n") == std::string::npos);
    check(event.data.find('\r') == std::string::npos);
  }
}

void run(std::string_view input, std::size_t limit) {
  const auto whole = parse(input, limit, [&] { return input.size(); });
  check_items(whole, limit);
  check(parse(input, limit, [] { return std::size_t{1}; }) == whole);
  std::uint32_t state = static_cast<std::uint32_t>(input.size()) * 2654435761u + 1u;
  const auto random_size = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return std::size_t{1} + state % 17;
  };
  check(parse(input, limit, random_size) == whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  run(input, EventStreamParser::kDefaultLimit);
  run(input, 32);
  return 0;
}
