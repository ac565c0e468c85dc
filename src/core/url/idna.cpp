#include "url/idna.h"

#include <idn2.h>

#include <memory>

#include "text/utf8.h"
#include "url/text.h"

namespace tidewell::url::detail {
namespace {

struct Idn2Free {
  void operator()(char* p) const noexcept { idn2_free(p); }
};
using Idn2String = std::unique_ptr<char, Idn2Free>;

// One libidn2 call. libidn2 reads NUL-terminated text, so the input is copied into a std::string.
int idn2_ascii(const std::string& input, std::string& out) {
  char* raw = nullptr;
  // Non-transitional processing keeps "ß" and ZWJ/ZWNJ as they are, as the URL Standard asks;
  // libidn2 also applies CheckBidi and CheckJoiners, and checks "xn--" labels by decoding them.
  const int rc = idn2_to_ascii_8z(input.c_str(), &raw, IDN2_NONTRANSITIONAL);
  const Idn2String owned(raw);
  if (rc == IDN2_OK && owned) out.append(owned.get());
  return rc;
}

// libidn2's normalisation and Punycode work grows with the square of a label's length. It refuses
// every label longer than 63 bytes once encoded, so a longer input label can only pass if UTS #46
// mapping deletes most of it (ignored code points such as U+00AD). Labels beyond this size are
// refused without asking libidn2, which keeps the work linear in the input; a domain beyond it is
// converted label by label, giving up UTS #46's check of bidi rules across labels.
constexpr std::size_t kMaxIdnaInput = 1024;

// libidn2 refuses what the URL Standard switches off: CheckHyphens (leading, trailing and
// third-and-fourth-position hyphens) and VerifyDnsLength (63-byte labels, 253-byte names).
bool is_dns_strictness_error(int rc) {
  return rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_TOO_BIG_LABEL || rc == IDN2_HYPHEN_STARTEND || rc == IDN2_2HYPHEN;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The label separators of UTS #46: ".", and U+3002, U+FF0E and U+FF61, which map to ".".
std::size_t separator_length(std::string_view text, std::size_t i) {
  if (text[i] == '.') return 1;
  const std::string_view rest = text.substr(i);
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") || rest.starts_with("\xEF\xBD\xA1")) {
    return 3;
  }
  return 0;
}

// Converts label by label, so that libidn2's hyphen and length checks only see the labels that
// need IDNA processing. Plain ASCII labels are only lower-cased, which is all UTS #46 does to them
// with the URL Standard's options.
std::optional<std::string> domain_to_ascii_by_label(std::string_view domain) {
  std::string out;
  std::string label_text;
  std::size_t start = 0;
  for (std::size_t i = 0;; ++i) {
    std::size_t sep = 0;
    if (i < domain.size()) {
      sep = separator_length(domain, i);
      if (sep == 0) continue;
    }
    const std::string_view label = domain.substr(start, i - start);
    if (is_ascii(label) && !starts_with_ace_prefix(label)) {
      for (char c : label) out.push_back(ascii_lower(c));
    } else {
      if (label.size() > kMaxIdnaInput) return std::nullopt;
      label_text.assign(label);
      if (idn2_ascii(label_text, out) != IDN2_OK) return std::nullopt;
    }
    if (i >= domain.size()) break;
    out.push_back('.');
    i += sep - 1;
    start = i + 1;
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // An embedded NUL would end libidn2's input early; it is a forbidden domain code point anyway.
  if (domain.find('\0') != std::string_view::npos) return std::nullopt;
  // Invalid UTF-8 decodes to U+FFFD, which UTS #46 disallows.
  if (!tidewell::text::is_valid_utf8(domain)) return std::nullopt;
  if (domain.size() > kMaxIdnaInput) return domain_to_ascii_by_label(domain);
  std::string out;
  const int rc = idn2_ascii(std::string(domain), out);
  if (rc == IDN2_OK) return out;
  if (is_dns_strictness_error(rc)) return domain_to_ascii_by_label(domain);
  return std::nullopt;
}

}  // namespace tidewell::url::detail
