/*
 * Turns the host part of a URL into its normalised text, or reports why it is invalid. parse_host
 * picks the route: a bracketed host goes to the IPv6 parser, an opaque host is checked and
 * escaped, and the rest is decoded and converted to a lower-case ASCII domain. If that domain's
 * last label looks numeric, it must parse as IPv4. Each route appends to `out` after its last
 * check, so on an error `out` is unchanged.
 */
#include "url/host.h"

#include <array>
#include <cstdint>

#include "url/idna.h"
#include "url/text.h"

namespace tidewell::url::detail {
namespace {

bool is_forbidden_host_code_point(char c) noexcept {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Stricter than the opaque-host check. Domains are tested after percent-decoding, so a '%' still
// present is refused: "%2541" decodes once to "%41" and fails.
bool is_forbidden_domain_code_point(char c) noexcept {
  const auto b = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// Numbers are capped here: anything above 2^32 fails the range checks just the same, and the cap
// keeps arbitrarily long digit strings from overflowing.
constexpr std::uint64_t kIpv4NumberCap = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. Absent on failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) noexcept {
  // An empty part is an error, which rejects "1..2", while "0x" with nothing after it passes this
  // test and counts as 0.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = 0;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_ascii_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping at each digit bounds the next product: 2^40 * 16 + 15 is below 2^45 and fits easily
    // in 64 bits.
    if (value > kIpv4NumberCap) value = kIpv4NumberCap;
  }
  return value;
}

// Accepts one to four parts and writes the address as four decimal bytes.
std::optional<UrlError> parse_ipv4(std::string_view input, std::string& out) {
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);  // one trailing dot is allowed
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = input.find('.', start);
    const std::string_view part =
        input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (count == 4) return UrlError::Ipv4Invalid;  // more than four parts
    const auto number = parse_ipv4_number(part);
    if (!number) return UrlError::Ipv4Invalid;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return UrlError::Ipv4Invalid;
  }
  // The last number fills all the bytes the earlier parts left: 256^(5 - count).
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
  if (numbers[count - 1] >= limit) return UrlError::Ipv4Invalid;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.append(std::to_string((address >> shift) & 0xFF));
    if (shift != 0) out.push_back('.');
  }
  return std::nullopt;
}

// Takes the text between the brackets. Pieces fill `address` from the left, and `compress`
// remembers the index just after a "::", so that the later pieces can be moved to the right end
// once their number is known.
std::optional<UrlError> parse_ipv6(std::string_view input, std::string& out) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
  if (at(p) == ':' && p < n) {
    if (at(p + 1) != ':' || p + 1 >= n) return UrlError::Ipv6Invalid;
    p += 2;
    // The "::" takes up one piece itself, left at zero, so it stands for at least one zero piece.
    compress = ++piece;
  }
  while (p < n) {
    if (piece == 8) return UrlError::Ipv6Invalid;
    // The colon after a piece is consumed with that piece, so a colon found here is the second of
    // a "::", which may occur once.
    if (input[p] == ':') {
      if (compress) return UrlError::Ipv6Invalid;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four digits are taken; a fifth is neither '.' nor ':' and fails below.
    while (length < 4 && p < n && is_ascii_hex_digit(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (p < n && input[p] == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return UrlError::Ipv6Invalid;
      // The digits just read as hexadecimal belong to the first decimal number, so go back and
      // read them again.
      p -= length;
      if (piece > 6) return UrlError::Ipv6Invalid;
      int numbers_seen = 0;
      while (p < n) {
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return UrlError::Ipv6Invalid;
          }
        }
        if (p >= n || !is_ascii_digit(input[p])) return UrlError::Ipv6Invalid;
        int ipv4_piece = -1;
        while (p < n && is_ascii_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return UrlError::Ipv6Invalid;  // no leading zeros
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return UrlError::Ipv6Invalid;
          ++p;
        }
        // Two decimal numbers share a piece: "1.2" becomes 0x0102. The index therefore moves on
        // after the second and the fourth number.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return UrlError::Ipv6Invalid;
      break;
    }
    if (p < n && input[p] == ':') {
      ++p;
      // A single colon may not end the address: "1:" fails, but "1::" still has its second colon
      // to read.
      if (p >= n) return UrlError::Ipv6Invalid;
    } else if (p < n) {
      return UrlError::Ipv6Invalid;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // `swaps` counts the pieces after "::". In "1::2:3" they sit at indexes 2 and 3; working from
    // the last one back, 3 goes to index 7 and 2 to index 6, and the zeros they trade places with
    // fill the gap.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return UrlError::Ipv6Invalid;
  }

  // Serialise: the first longest run of two or more zero pieces becomes "::".
  std::size_t best_start = 8;
  // Starting at 1 leaves a lone zero piece written as "0", and the strict comparison below keeps
  // the first of equally long runs. With no run, `best_start` stays 8, which no index reaches.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kLowerHex[] = "0123456789abcdef";
  out.push_back('[');
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already written one colon, so a second completes the "::"; at
      // the very start both are needed.
      out.append(i == 0 ? "::" : ":");
      i += best_length - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xF;
      // Leading zeros are skipped, but the last digit is written regardless, so that 0 gives "0"
      // and 0x00a0 gives "a0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kLowerHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return std::nullopt;
}

// No percent-decoding, lower-casing or IPv4 reading happens here, and an empty host is accepted.
std::optional<UrlError> parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return UrlError::HostInvalidCodePoint;
  }
  percent_encode_append(out, input, kC0ControlSet);
  return std::nullopt;
}

// The prefix counts at the start of a label only: "a.xn--b" needs the conversion, "axn--b" does
// not.
bool needs_idna(std::string_view domain) noexcept {
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const char c = domain[i];
    if (static_cast<unsigned char>(c) >= 0x80) return true;
    // A label that starts with "xn--" is Punycode that IDNA processing must check.
    if ((i == 0 || domain[i - 1] == '.') && (c == 'x' || c == 'X') && i + 3 < domain.size() &&
        (domain[i + 1] == 'n' || domain[i + 1] == 'N') && domain[i + 2] == '-' && domain[i + 3] == '-') {
      return true;
    }
  }
  return false;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) noexcept {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (last.empty()) return false;
  bool all_digits = true;
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<UrlError> parse_host(std::string_view input, bool is_opaque, std::string& out) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return UrlError::Ipv6Unclosed;
    // Brackets are examined before `is_opaque`, so IPv6 addresses are read alike for both kinds of
    // host.
    return parse_ipv6(input.substr(1, input.size() - 2), out);
  }
  if (is_opaque) return parse_opaque_host(input, out);

  // Decoding comes before every domain check, so an escaped dot or letter is treated like the
  // plain character.
  std::string domain = input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
  std::string ascii;
  if (needs_idna(domain)) {
    auto converted = domain_to_ascii(domain);
    if (!converted) return UrlError::DomainToAscii;
    ascii = std::move(*converted);
  } else {
    // For ASCII without Punycode labels, UTS #46 with the URL Standard's options only
    // lower-cases, so ICU is not needed.
    ascii = std::move(domain);
    for (char& c : ascii) c = ascii_lower(c);
  }
  // Tested after the conversion, which covers a host empty from the start as well as one that
  // converts to nothing.
  if (ascii.empty()) return UrlError::DomainToAscii;
  for (char c : ascii) {
    if (is_forbidden_domain_code_point(c)) return UrlError::DomainInvalidCodePoint;
  }
  // This has to look at the converted text: IDNA maps full-width digits to ASCII ones, and such a
  // host must be read as an IPv4 address too.
  if (ends_in_a_number(ascii)) return parse_ipv4(ascii, out);
  out.append(ascii);
  return std::nullopt;
}

}  // namespace tidewell::url::detail
