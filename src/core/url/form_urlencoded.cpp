/*
 * Converts between query strings and name/value pairs. Parsing cuts the input into pieces first
 * and decodes each half afterwards, so an escaped "&" or "=" stays inside its name or value.
 * Serialising runs each half through form_urlencoded_append, which repairs invalid UTF-8 before it
 * escapes.
 */
#include "url/form_urlencoded.h"

#include "text/utf8.h"
#include "url/text.h"

namespace tidewell::url {
namespace {

using namespace detail;

// "+" to space, then percent-decoding, then UTF-8 decoding with U+FFFD for invalid bytes.
std::string decode_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      // Handling "+" in the same pass as the escapes keeps them apart: "%2B" yields a real plus,
      // not a space. An incomplete escape such as "%4" or "%zz" is copied as it stands.
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) && is_ascii_hex_digit(text[i + 2])) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Validity can be judged only on the decoded bytes: "%C3%A9" is two escapes but one character.
  if (tidewell::text::is_valid_utf8(bytes)) return bytes;
  std::string repaired;
  repaired.reserve(bytes.size() + 8);
  tidewell::text::append_utf8_replacing_invalid(repaired, bytes);
  return repaired;
}

}  // namespace

QueryPairs form_urlencoded_parse(std::string_view input) {
  QueryPairs pairs;
  while (!input.empty()) {
    const std::size_t amp = input.find('&');
    const std::string_view sequence = input.substr(0, amp);
    input = amp == std::string_view::npos ? std::string_view() : input.substr(amp + 1);
    if (sequence.empty()) continue;
    const std::size_t eq = sequence.find('=');
    if (eq == std::string_view::npos) {
      // "a" and "a=" both give the name "a" with an empty value.
      pairs.emplace_back(decode_component(sequence), std::string());
    } else {
      pairs.emplace_back(decode_component(sequence.substr(0, eq)), decode_component(sequence.substr(eq + 1)));
    }
  }
  return pairs;
}

void form_urlencoded_append(std::string& out, std::string_view text) {
  std::string repaired;
  if (!tidewell::text::is_valid_utf8(text)) {
    tidewell::text::append_utf8_replacing_invalid(repaired, text);
    // `text` now views `repaired`, which must therefore live until the end of the function.
    text = repaired;
  }
  // The form set keeps ASCII letters, digits and "*-._"; the space alone is written as "+".
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ') continue;
    percent_encode_append(out, text.substr(run, i - run), kFormSet);
    out.push_back('+');
    run = i + 1;
  }
  percent_encode_append(out, text.substr(run), kFormSet);
}

std::string form_urlencoded_serialize(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Each pair writes at least "=", so a non-empty `out` means a pair came before, even one with
    // an empty name and value.
    if (!out.empty()) out.push_back('&');
    form_urlencoded_append(out, name);
    out.push_back('=');
    form_urlencoded_append(out, value);
  }
  return out;
}

}  // namespace tidewell::url
