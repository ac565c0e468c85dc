#include "notifications/session_cookie.h"

#include <array>
#include <cstddef>

namespace tidewell::notifications {
namespace {

// The characters with the Unicode White_Space property, UTF-8 encoded. Matching whole encoded
// sequences at either end of a piece is exact for valid UTF-8: none of these sequences can start
// inside another character, since each begins with an ASCII byte or a lead byte.
// clang-format off
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    // tab, line feed, vertical tab, form feed, carriage return, space
    "\x09", "\x0A", "\x0B", "\x0C", "\x0D", "\x20",
    // next line, no-break space, ogham space mark
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    // en quad .. hair space (U+2000 .. U+200A)
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    // line separator, paragraph separator, narrow no-break space
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
    // medium mathematical space, ideographic space
    "\xE2\x81\x9F", "\xE3\x80\x80",
};
// clang-format on

std::size_t leading_white_space(std::string_view text) {
  for (const std::string_view space : kWhiteSpace) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailing_white_space(std::string_view text) {
  for (const std::string_view space : kWhiteSpace) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

std::string_view trim(std::string_view text) {
  while (const std::size_t n = leading_white_space(text)) text.remove_prefix(n);
  while (const std::size_t n = trailing_white_space(text)) text.remove_suffix(n);
  return text;
}

}  // namespace

std::optional<std::string> service_cookie_header(std::span<const Cookie> cookies) {
  if (cookies.empty()) return std::nullopt;
  std::string header;
  for (const Cookie& cookie : cookies) {
    if (&cookie != &cookies.front()) header += "; ";
    header += cookie.name;
    header += '=';
    header += cookie.value;
  }
  return header;
}

std::optional<std::string> session_value(std::string_view cookie_header) {
  std::string_view rest = cookie_header;
  while (true) {
    const std::size_t end = rest.find(';');
    const std::string_view piece = trim(rest.substr(0, end));
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      if (piece.substr(0, eq) == config::kSessionCookieName) return std::string(piece.substr(eq + 1));
    }
    if (end == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(end + 1);
  }
}

bool is_valid_header_value(std::string_view value) noexcept {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
  }
  return true;
}

}  // namespace tidewell::notifications
