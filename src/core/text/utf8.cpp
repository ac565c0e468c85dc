#include "text/utf8.h"

namespace tidewell::text {
namespace {

// The Encoding Standard's UTF-8 decoder, reduced to finding where each well-formed sequence ends.
// Calls on_valid(begin, length) for each well-formed sequence and on_invalid() for each maximal
// invalid subsequence; stops early when a callback returns false.
template <class OnValid, class OnInvalid>
void scan_utf8(std::string_view text, OnValid on_valid, OnInvalid on_invalid) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      std::size_t j = i + 1;
      while (j < n && static_cast<unsigned char>(text[j]) < 0x80) ++j;
      if (!on_valid(i, j - i)) return;
      i = j;
      continue;
    }
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;  // no surrogates
      needed = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
      needed = 3;
    } else {
      if (!on_invalid()) return;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::size_t seen = 0;
    while (seen < needed && j < n) {
      const auto c = static_cast<unsigned char>(text[j]);
      if (c < lower || c > upper) break;
      lower = 0x80;
      upper = 0xBF;
      ++seen;
      ++j;
    }
    if (seen == needed) {
      if (!on_valid(i, j - i)) return;
    } else if (!on_invalid()) {
      return;
    }
    // The byte that broke the sequence is read again as the start of the next one.
    i = j;
  }
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  bool valid = true;
  scan_utf8(
      text, [](std::size_t, std::size_t) { return true; },
      [&valid] {
        valid = false;
        return false;
      });
  return valid;
}

void append_utf8_replacing_invalid(std::string& out, std::string_view text) {
  scan_utf8(
      text,
      [&](std::size_t begin, std::size_t length) {
        out.append(text.data() + begin, length);
        return true;
      },
      [&out] {
        out.append("\xEF\xBF\xBD");
        return true;
      });
}

std::string replace_invalid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_utf8_replacing_invalid(out, text);
  return out;
}

}  // namespace tidewell::text
