// Fuzz target for the notification payload decoder.
//
// Invariant: any data text decodes to a payload or to a clean error, never to a crash, an exception
// or an out-of-bounds access. An error is one line of valid UTF-8 ending in "at line L column C".
// A decoded payload agrees with the JSON reader's own document model: the text is valid JSON, and
// it is an object whose "title" and "body" are those strings, or an array of exactly those two
// strings. Conversely an array of exactly two strings always decodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "notifications/payload.h"
#include "text/utf8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool ends_with_position(const std::string& error) {
  const std::size_t at = error.rfind(" at line ");
  if (at == std::string::npos) return false;
  const std::size_t column = error.find(" column ", at + 9);
  if (column == std::string::npos || column == at + 9) return false;
  for (std::size_t i = at + 9; i < column; ++i) {
    if (error[i] < '0' || error[i] > '9') return false;
  }
  const std::size_t digits = column + 8;
  if (digits == error.size()) return false;
  for (std::size_t i = digits; i < error.size(); ++i) {
    if (error[i] < '0' || error[i] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = tidewell::notifications::parse_notification_payload(text);

  nlohmann::json document;
  bool valid_json = false;
  try {
    document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    valid_json = !document.is_discarded();
  } catch (...) {
    valid_json = false;
  }
  const bool two_strings =
      valid_json && document.is_array() && document.size() == 2 && document[0].is_string() && document[1].is_string();

  if (!result.ok()) {
    const std::string& error = result.error();
    check(tidewell::text::is_valid_utf8(error));
    check(error.find('\n') == std::string::npos);
    check(ends_with_position(error));
    check(!two_strings);
    return 0;
  }
  const auto& payload = result.value();
  check(valid_json);
  if (document.is_object()) {
    check(document.contains("title") && document["title"].is_string() &&
          document["title"].get_ref<const std::string&>() == payload.title);
    check(document.contains("body") && document["body"].is_string() &&
          document["body"].get_ref<const std::string&>() == payload.body);
  } else {
    check(two_strings);
    check(document[0].get_ref<const std::string&>() == payload.title);
    check(document[1].get_ref<const std::string&>() == payload.body);
  }
  return 0;
}
