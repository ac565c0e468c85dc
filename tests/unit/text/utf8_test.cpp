#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "text/utf8.h"
#include "text/utf8_decoder.h"

namespace tidewell::text {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// The incremental decoder fed one byte at a time, then told the input ended.
std::string decode_byte_by_byte(const std::string& bytes) {
  std::string out;
  Utf8Decoder decoder;
  auto sink = [&out](char32_t code_point) { append_utf8(out, code_point); };
  for (const char c : bytes) decoder.push(static_cast<std::uint8_t>(c), sink);
  decoder.finish(sink);
  return out;
}

// One U+FFFD per maximal ill-formed subpart, as the Encoding Standard and browsers count them; the
// whole-string and the incremental decoder must agree on every input.
TEST(Utf8, BothDecodersReplaceEachMaximalSubpartOnce) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
    bool valid;
  };
  const Case cases[] = {
      {"empty", "", "", true},
      {"ASCII", "plain", "plain", true},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x85", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\x85", true},
      {"highest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", true},
      {"lone continuation", "a\x80z", "a" + kFffd + "z", false},
      {"truncated at the end", "a\xE2\x82", "a" + kFffd, false},
      {"truncated before ASCII", "\xF0\x9F\x93z", kFffd + "z", false},
      {"overlong two-byte", "\xC0\xAF", kFffd + kFffd, false},
      {"overlong three-byte", "\xE0\x80\xAF", kFffd + kFffd + kFffd, false},
      {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, false},
      {"never a lead byte", "\xF5\xFF", kFffd + kFffd, false},
      {"a lead byte breaks a sequence", "\xE2\x82\xC3\xA9", kFffd + "\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_invalid_utf8(c.bytes), c.expected) << c.name;
    EXPECT_EQ(decode_byte_by_byte(c.bytes), c.expected) << c.name;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::text
