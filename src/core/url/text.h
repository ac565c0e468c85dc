#pragma once
// Byte-level helpers shared by the URL parser, the host parser and the form codec.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tidewell::url::detail {

// A set of bytes that must be percent-encoded. Bytes 0x80 and above are in every set: the
// standard encodes each non-ASCII code point as the percent-escapes of its UTF-8 bytes, which is
// the same as encoding each byte.
using EncodeSet = std::array<bool, 256>;

// The standard's sets, each a superset of the one before it (except the fragment set, which is
// the C0 control set plus a few characters).
extern const EncodeSet kC0ControlSet;
extern const EncodeSet kFragmentSet;
extern const EncodeSet kQuerySet;
extern const EncodeSet kSpecialQuerySet;
extern const EncodeSet kPathSet;
extern const EncodeSet kUserinfoSet;
extern const EncodeSet kFormSet;

inline bool is_ascii_alpha(char c) noexcept { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
inline bool is_ascii_digit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }
inline bool is_ascii_hex_digit(char c) noexcept {
  return is_ascii_digit(c) || static_cast<unsigned char>((c | 0x20) - 'a') < 6;
}
inline char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }
inline int hex_value(char c) noexcept { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// Appends `text` to `out`, writing every byte in `set` as %XX (upper-case hex).
void percent_encode_append(std::string& out, std::string_view text, const EncodeSet& set);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tidewell::url::detail
