#include "url/idna_mapping_update.h"

#include <unicode/uvernum.h>

#include <algorithm>
#include <iterator>

namespace tidewell::url::detail {
namespace {

// ICU 72 (Debian 12) implements UTS #46 for Unicode 15.0. Unicode 15.1 and 16.0 mapped letters
// that were disallowed to their lower-case forms, made fillers and invisible format characters
// ignored, and mapped U+1E9E to "ß" instead of "ss"; the URL Standard's tests expect the newer
// table. These are all the changes for code points that Unicode 15.0 had assigned, except U+1806,
// which became valid: no mapping can make ICU 72 accept it, so it stays refused.
// Remove this file once the build requires ICU 76 (Unicode 16.0) or later.
#if U_ICU_VERSION_MAJOR_NUM < 76
constexpr bool kIcuPredatesUpdate = true;
#else
constexpr bool kIcuPredatesUpdate = false;
#endif

struct UpdatedMapping {
  char32_t first;
  char32_t last;
  char32_t target_of_first;  // 0: ignored (removed); else the targets are consecutive
};

constexpr UpdatedMapping kUpdatedMappings[] = {
    {0x04C0, 0x04C0, 0x04CF},   {0x10A0, 0x10C5, 0x2D00},   {0x115F, 0x1160, 0},        {0x17B4, 0x17B5, 0},
    {0x180E, 0x180E, 0},        {0x1E9E, 0x1E9E, 0x00DF},   {0x2061, 0x2063, 0},        {0x206A, 0x206F, 0},
    {0x2132, 0x2132, 0x214E},   {0x2183, 0x2183, 0x2184},   {0x3164, 0x3164, 0},        {0xFFA0, 0xFFA0, 0},
    {0x1D173, 0x1D17A, 0},      {0x2F868, 0x2F868, 0x36FC}, {0x2F874, 0x2F874, 0x5F53}, {0x2F91F, 0x2F91F, 0x243AB},
    {0x2F95F, 0x2F95F, 0x7AEE}, {0x2F9BF, 0x2F9BF, 0x45D7},
};

const UpdatedMapping* find_mapping(char32_t cp) noexcept {
  const auto it = std::upper_bound(std::begin(kUpdatedMappings), std::end(kUpdatedMappings), cp,
                                   [](char32_t value, const UpdatedMapping& m) { return value < m.first; });
  if (it == std::begin(kUpdatedMappings) || std::prev(it)->last < cp) return nullptr;
  return &*std::prev(it);
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  }
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

}  // namespace

bool has_updated_idna_mapping(char32_t cp) noexcept { return kIcuPredatesUpdate && find_mapping(cp) != nullptr; }

std::string apply_updated_idna_mappings(std::string_view domain) {
  std::string out;
  if (!kIcuPredatesUpdate) return std::string(domain);
  out.reserve(domain.size());
  for (std::size_t i = 0; i < domain.size();) {
    const auto lead = static_cast<unsigned char>(domain[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view sequence = domain.substr(i, length);
    i += length;
    if (length == 1) {
      out.push_back(static_cast<char>(lead));
      continue;
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t k = 1; k < sequence.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    const UpdatedMapping* mapping = find_mapping(cp);
    if (mapping == nullptr) {
      out.append(sequence);
    } else if (mapping->target_of_first != 0) {
      append_utf8(out, mapping->target_of_first + (cp - mapping->first));
    }
  }
  return out;
}

}  // namespace tidewell::url::detail
