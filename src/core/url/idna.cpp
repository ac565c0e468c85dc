#include "url/idna.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "text/utf8.h"
#include "url/idna_mapping_update.h"

namespace tidewell::url::detail {
namespace {

struct UidnaClose {
  void operator()(UIDNA* idna) const noexcept { uidna_close(idna); }
};
using UidnaPtr = std::unique_ptr<UIDNA, UidnaClose>;

// UTS #46 with the URL Standard's options: CheckBidi and CheckJoiners on, non-transitional
// processing (so "ß", "ς" and the joiners are kept rather than mapped away), UseSTD3ASCIIRules
// off (ASCII punctuation is left to the host parser's forbidden code points). ICU has no switch
// for CheckHyphens or VerifyDnsLength: it always checks both, and their errors are ignored below.
const UIDNA* uts46() {
  static const UidnaPtr instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UidnaPtr idna(uidna_openUTS46(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
        &status));
    // Without ICU's data every non-ASCII host is refused, which is the safe answer.
    return U_SUCCESS(status) ? std::move(idna) : nullptr;
  }();
  return instance.get();
}

// The errors of the options the URL Standard switches off: CheckHyphens (hyphens at the start,
// the end, or third and fourth place of a label) and VerifyDnsLength (empty labels, labels over
// 63 bytes, names over 253). An empty result is refused by the host parser itself.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                         UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

struct Conversion {
  std::string ascii;
  std::uint32_t errors = 0;  // UIDNA_ERROR_* bits that the URL Standard checks
};

// One ICU call. Absent when ICU cannot process the text at all (no data, or a label too long
// for its Punycode encoder, which refuses labels over 1000 code points to stay linear).
std::optional<Conversion> name_to_ascii(std::string_view name) {
  const UIDNA* idna = uts46();
  if (idna == nullptr) return std::nullopt;
  Conversion result;
  // Most names keep their length; Punycode and mappings to several code points may grow them.
  result.ascii.resize(name.size() + name.size() / 2 + 16);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        uidna_nameToASCII_UTF8(idna, name.data(), static_cast<std::int32_t>(name.size()), result.ascii.data(),
                               static_cast<std::int32_t>(result.ascii.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      result.ascii.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || length < 0) return std::nullopt;
    result.ascii.resize(static_cast<std::size_t>(length));
    result.errors = info.errors & ~kIgnoredErrors;
    return result;
  }
  return std::nullopt;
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

// ICU rewrites the name in one buffer, moving everything after a label whose length changes:
// its work grows with the number of such labels times the name's length (measured on ICU 72:
// 30 KB of "ß." labels in about 3 ms, 300 KB in 1.4 to 18 s on a loaded machine). Longer names
// are converted in pieces of whole labels of about this size, which keeps the work linear.
constexpr std::size_t kPieceBytes = 4096;

// Within one label ICU's work is linear up to some hundred thousand code points (3 to 16 ns a
// byte), then grows much faster (a label of a million code points takes 1.5 to 2.5 s, whether
// it is mapped, deleted or left as it is). Labels are not split, so a longer one is refused: the
// URL Standard sets no limit, but DNS allows 63 bytes, and a label that keeps any non-ASCII
// needs Punycode, which ICU refuses beyond 1000 code points anyway.
constexpr std::size_t kMaxLabelBytes = 65536;

bool has_label_longer_than(std::string_view domain, std::size_t limit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const std::size_t sep = separator_length(domain, i);
    if (sep == 0) continue;
    if (i - start > limit) return true;
    start = i + sep;
    i = start - 1;
  }
  return domain.size() - start > limit;
}

// Splits `domain` after the first separator that follows each kPieceBytes bytes.
std::vector<std::string_view> pieces_of(std::string_view domain) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const std::size_t sep = separator_length(domain, i);
    if (sep == 0 || i - start < kPieceBytes) continue;
    pieces.push_back(domain.substr(start, i - start));
    start = i + sep;
    i = start - 1;
  }
  pieces.push_back(domain.substr(start));
  return pieces;
}

// CheckBidi is a rule over the whole name: once any label holds right-to-left text, every label
// must satisfy the bidi rule. ICU reports only the result for what it was given, so each piece
// is converted twice at most, with one label of known direction added at its end:
// - with a Hebrew label ("א", valid on its own), every piece is a bidi name, so a bidi error
//   says that one of the piece's own labels breaks the rule;
// - with a label "1", which breaks the rule in any bidi name, a bidi error says that the piece
//   holds right-to-left text.
// The name has the bidi error when some piece holds right-to-left text and some piece, the same
// or another, a label that breaks the rule.
constexpr std::string_view kRightToLeftLabel = ".\xD7\x90";
constexpr std::string_view kRightToLeftLabelAscii = ".xn--4db";
constexpr std::string_view kDigitLabel = ".1";

std::optional<std::string> domain_to_ascii_in_pieces(std::string_view domain) {
  const std::vector<std::string_view> pieces = pieces_of(domain);
  std::string out;
  std::string text;
  bool some_label_breaks_bidi_rule = false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    text.assign(pieces[i]).append(kRightToLeftLabel);
    auto converted = name_to_ascii(text);
    if (!converted || (converted->errors & ~UIDNA_ERROR_BIDI) != 0 ||
        !converted->ascii.ends_with(kRightToLeftLabelAscii)) {
      return std::nullopt;
    }
    some_label_breaks_bidi_rule |= (converted->errors & UIDNA_ERROR_BIDI) != 0;
    if (i > 0) out.push_back('.');
    out.append(converted->ascii, 0, converted->ascii.size() - kRightToLeftLabelAscii.size());
  }
  if (some_label_breaks_bidi_rule) {
    for (const std::string_view piece : pieces) {
      text.assign(piece).append(kDigitLabel);
      const auto converted = name_to_ascii(text);
      if (!converted || (converted->errors & UIDNA_ERROR_BIDI) != 0) return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // ICU would turn ill-formed UTF-8 into U+FFFD, which UTS #46 disallows; refuse it up front.
  if (!tidewell::text::is_valid_utf8(domain)) return std::nullopt;
  const std::string mapped = apply_updated_idna_mappings(domain);
  if (has_label_longer_than(mapped, kMaxLabelBytes)) return std::nullopt;
  if (mapped.size() > kPieceBytes) return domain_to_ascii_in_pieces(mapped);
  auto converted = name_to_ascii(mapped);
  if (!converted || converted->errors != 0) return std::nullopt;
  return std::move(converted->ascii);
}

}  // namespace tidewell::url::detail
