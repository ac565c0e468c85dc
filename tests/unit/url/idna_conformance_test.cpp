// Unicode's UTS #46 conformance vectors (IdnaTestV2.txt), run the way the URL Standard uses
// UTS #46: each source as the host of "https://<source>/x". One test case per vector line.
//
// Debian ships the vectors of Unicode 13.0 (in cl-unicode, beside that version's mapping table);
// ICU 72 implements Unicode 15.0, whose mapping table Debian ships in unicode-idna, and the parser
// adds the mapping changes of Unicode 15.1 and 16.0. The vectors are read with the URL Standard's
// options: the status codes of the checks it switches off are ignored, CheckHyphens (V2, V3) and
// VerifyDnsLength (A4_1, A4_2, P4, and X4_2, the toUnicode form of an empty label). A source whose
// ASCII form ends in a number is an IPv4 address to the host parser: the expected host is what the
// parser makes of the expected ASCII form. A line is left out when its outcome in a URL is not the
// one the vectors give (see `reason_to_leave_out`); the counts are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "url/idna_mapping_update.h"
#include "url/url.h"

namespace tidewell::url {
namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1) {
    fields.push_back(trim(text.substr(start, end - start)));
  }
  fields.push_back(trim(text.substr(start)));
  return fields;
}

std::vector<std::string> read_lines(const char* path) {
  std::ifstream in(path);
  if (!in) ADD_FAILURE() << "cannot open " << path << " (installed by scripts/install-deps)";
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The file's escapes, \uXXXX and \x{X...}, for characters that would display confusingly.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.substr(i).starts_with("\\u") && i + 6 <= text.size()) {
      append_utf8(out, static_cast<char32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16)));
      i += 5;
    } else if (text.substr(i).starts_with("\\x{") && text.find('}', i) != std::string_view::npos) {
      const std::size_t close = text.find('}', i);
      append_utf8(out, static_cast<char32_t>(std::stoul(std::string(text.substr(i + 3, close - i - 3)), nullptr, 16)));
      i = close;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<char32_t> code_points(std::string_view utf8) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// An IdnaMappingTable.txt: the status and mapping of every code point, by range.
class MappingTable {
 public:
  explicit MappingTable(const char* path) {
    for (const std::string& line : read_lines(path)) {
      const std::string data = line.substr(0, line.find('#'));
      if (trim(data).empty()) continue;
      const std::vector<std::string> fields = split(data, ';');
      const std::size_t dots = fields[0].find("..");
      const auto first = static_cast<char32_t>(std::stoul(fields[0].substr(0, dots), nullptr, 16));
      const auto last = dots == std::string::npos
                            ? first
                            : static_cast<char32_t>(std::stoul(fields[0].substr(dots + 2), nullptr, 16));
      // The IDNA2008 column (NV8, XV8) is not part of UTS #46 processing.
      ranges_.push_back({first, last, fields[1] + ";" + (fields.size() > 2 ? fields[2] : "")});
    }
  }

  // "status;mapping", or empty for a code point the table does not list.
  std::string entry(char32_t cp) const {
    const Range* range = find(cp);
    return range ? range->entry : std::string();
  }

 private:
  struct Range {
    char32_t first;
    char32_t last;
    std::string entry;
  };

  const Range* find(char32_t cp) const {
    const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), cp,
                                     [](char32_t value, const Range& range) { return value < range.first; });
    if (it == ranges_.begin() || std::prev(it)->last < cp) return nullptr;
    return &*std::prev(it);
  }

  std::vector<Range> ranges_;
};

struct Vector {
  int line = 0;
  std::string source;
  std::optional<std::string> ascii;  // absent: domain to ASCII fails
  std::string errors;                // the statuses that make it fail
};

void PrintTo(const Vector& v, std::ostream* os) { *os << "line " << v.line << ": " << v.source; }

struct Vectors {
  std::vector<Vector> kept;
  std::size_t lines = 0;
  std::map<std::string, std::size_t> left_out;  // by reason
};

bool has_punycode_label_with_non_ascii(std::string_view domain) {
  for (const std::string& label : split(domain, '.')) {
    const bool non_ascii = std::ranges::any_of(label, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    if (non_ascii && label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
        label[3] == '-') {
      return true;
    }
  }
  return false;
}

class VectorFile {
 public:
  VectorFile()
      : vectors_table_(TIDEWELL_IDNA_VECTORS_MAPPING_TABLE),
        icu_table_(TIDEWELL_IDNA_MAPPING_TABLE),
        lines_(read_lines(TIDEWELL_IDNA_TEST_VECTORS)) {}

  Vectors read() const {
    Vectors out;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
      const std::string data = lines_[n].substr(0, lines_[n].find('#'));
      if (trim(data).empty()) continue;
      ++out.lines;
      const std::vector<std::string> f = split(data, ';');
      if (f.size() < 5) {
        ADD_FAILURE() << "line " << n + 1 << " has " << f.size() << " fields";
        continue;
      }
      Vector v{static_cast<int>(n + 1), unescape(f[0]), std::nullopt, {}};
      const std::string to_unicode = f[1].empty() ? v.source : unescape(f[1]);
      if (const char* reason = reason_to_leave_out(v.source, to_unicode)) {
        ++out.left_out[reason];
        continue;
      }
      const std::string to_ascii = f[3].empty() ? to_unicode : unescape(f[3]);
      const std::string status = f[4].empty() ? f[2] : f[4];
      const std::string_view codes = status.size() >= 2 ? std::string_view(status).substr(1, status.size() - 2) : "";
      for (const std::string& code : split(codes, ',')) {
        if (!code.empty() && !kIgnored.contains(code)) v.errors += (v.errors.empty() ? "" : " ") + code;
      }
      if (v.errors.empty()) v.ascii = to_ascii;
      out.kept.push_back(std::move(v));
    }
    return out;
  }

 private:
  inline static const std::set<std::string> kIgnored = {"V2", "V3", "A4_1", "A4_2", "P4", "X4_2"};

  // Why a line's outcome in a URL differs from the one it gives, or null when it does not.
  const char* reason_to_leave_out(const std::string& source, const std::string& to_unicode) const {
    // "https:///x" is a URL with another host.
    if (source.empty()) return "empty source";
    // ICU refuses a label that starts with "xn--" and holds non-ASCII after mapping, as later
    // revisions of UTS #46 do; these vectors still convert it.
    if (has_punycode_label_with_non_ascii(to_unicode)) return "xn-- label with non-ASCII";
    for (const std::string* text : {&source, &to_unicode}) {
      for (const char32_t cp : code_points(*text)) {
        // These vectors were made with UseSTD3ASCIIRules on and report its violations as P1 or
        // V6; the URL Standard turns it off. This also covers all ASCII punctuation that the URL
        // parser reads before the host (/ ? # @ % and the like), which toascii.json covers.
        if (icu_table_.entry(cp).starts_with("disallowed_STD3")) return "UseSTD3ASCIIRules";
        // Assigned or remapped since these vectors: by Unicode 15.0, or by the later tables the
        // parser applies ahead of ICU.
        if (icu_table_.entry(cp) != vectors_table_.entry(cp) || detail::has_updated_idna_mapping(cp)) {
          return "changed since the vectors' Unicode version";
        }
        // The vectors treat U+18C4E KHITAN SMALL SCRIPT CHARACTER-18C4E as disallowed (P1, V6),
        // although the mapping table of their own version lists it as valid, as ICU does.
        if (cp == 0x18C4E) return "U+18C4E, which the vectors contradict their own table on";
      }
    }
    return nullptr;
  }

  MappingTable vectors_table_;
  MappingTable icu_table_;
  std::vector<std::string> lines_;
};

const Vectors& vectors() {
  static const Vectors loaded = VectorFile().read();
  return loaded;
}

// The host the parser makes of an expected ASCII form: itself, or an IPv4 address.
std::optional<std::string> expected_host(const Vector& v) {
  if (!v.ascii || v.ascii->empty()) return std::nullopt;
  const ParseResult parsed = Url::parse("https://" + *v.ascii + "/x");
  if (!parsed) return std::nullopt;
  return std::string(parsed->host().value_or(""));
}

class IdnaTestV2 : public testing::TestWithParam<Vector> {};

TEST_P(IdnaTestV2, HostOfHttpsUrl) {
  const Vector& v = GetParam();
  const ParseResult result = Url::parse("https://" + v.source + "/x");
  const std::optional<std::string> expected = expected_host(v);
  if (!expected) {
    EXPECT_FALSE(result) << "parsed as " << result->href() << "; expected failure: " << v.errors;
    return;
  }
  ASSERT_TRUE(result) << "failed: " << describe(result.error()) << "; expected " << *expected;
  EXPECT_EQ(result->host().value_or(""), *expected);
  EXPECT_EQ(result->path(), "/x");
}

INSTANTIATE_TEST_SUITE_P(Unicode, IdnaTestV2, testing::ValuesIn(vectors().kept),
                         [](const testing::TestParamInfo<Vector>& info) {
                           return "line_" + std::to_string(info.param.line);
                         });

// The vectors are there, and most of them apply: a table or file that went missing or changed
// shape must not pass by testing nothing.
TEST(IdnaTestV2Data, MostLinesApply) {
  const Vectors& v = vectors();
  EXPECT_GT(v.lines, 6000u);
  EXPECT_GT(v.kept.size() * 2, v.lines) << v.kept.size() << " of " << v.lines << " lines apply";
  const auto failing = std::ranges::count_if(v.kept, [](const Vector& x) { return !x.ascii; });
  std::cout << v.kept.size() << " of " << v.lines << " vector lines apply, " << failing << " of them expect failure\n";
  for (const auto& [reason, count] : v.left_out) std::cout << "  left out (" << reason << "): " << count << "\n";
}

}  // namespace
}  // namespace tidewell::url
