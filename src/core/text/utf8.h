#pragma once
#include <string>
#include <string_view>

namespace tidewell::text {

// True when `bytes` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

// Decodes `bytes` as UTF-8, replacing each maximal ill-formed subsequence with U+FFFD
// (the WHATWG Encoding Standard's decoder behaviour).
std::string replace_invalid_utf8(std::string_view bytes);

// The same, appended to `out`.
void append_utf8_replacing_invalid(std::string& out, std::string_view bytes);

}  // namespace tidewell::text
