/*
 * Builds the tables that decide which bytes of a URL part are escaped, and applies them. The
 * tables are computed at compile time, each beyond the first by copying a smaller one and adding
 * characters, and are then published as constants for other code. percent_encode_append() looks
 * bytes up in such a table, while percent_decode() needs none.
 */
#include "url/text.h"

#include <initializer_list>

namespace tidewell::url::detail {
namespace {

constexpr EncodeSet make_set(const EncodeSet& base, std::string_view extra) {
  EncodeSet set = base;
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr EncodeSet make_c0_control_set() {
  EncodeSet set{};
  for (int b = 0; b < 0x20; ++b) set[b] = true;
  for (int b = 0x7F; b < 0x100; ++b) set[b] = true;
  return set;
}

constexpr EncodeSet kC0 = make_c0_control_set();
constexpr EncodeSet kFragment = make_set(kC0, " \"<>`");
constexpr EncodeSet kQuery = make_set(kC0, " \"#<>");
constexpr EncodeSet kSpecialQuery = make_set(kQuery, "'");
constexpr EncodeSet kPath = make_set(kQuery, "?^`{}");
constexpr EncodeSet kUserinfo = make_set(kPath, "/:;=@[\\]|");
// Not published: it is only the step between the userinfo set and the form set.
constexpr EncodeSet kComponent = make_set(kUserinfo, "$%&+,");
constexpr EncodeSet kForm = make_set(kComponent, "!'()~");

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

const EncodeSet kC0ControlSet = kC0;
const EncodeSet kFragmentSet = kFragment;
const EncodeSet kQuerySet = kQuery;
const EncodeSet kSpecialQuerySet = kSpecialQuery;
const EncodeSet kPathSet = kPath;
const EncodeSet kUserinfoSet = kUserinfo;
const EncodeSet kFormSet = kForm;

void percent_encode_append(std::string& out, std::string_view text, const EncodeSet& set) {
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (!set[b]) continue;
    // Unescaped bytes go out one run at a time: with a space in the set, "a b" copies "a", writes
    // "%20", and the append after the loop adds "b".
    out.append(text.data() + run, i - run);
    const char escape[3] = {'%', kHex[b >> 4], kHex[b & 0xF]};
    out.append(escape, 3);
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text, so a "%4" at the end stays. Decoded output is not
    // scanned again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) && is_ascii_hex_digit(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace tidewell::url::detail
