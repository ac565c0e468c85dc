#include "downloads/downloads.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "text/utf8.h"

namespace tidewell::downloads {
namespace {

constexpr std::string_view kFallbackName = "download";

bool is_separator(char c, PathRules rules) { return c == '/' || (rules == PathRules::Windows && c == '\\'); }

char separator(PathRules rules) { return rules == PathRules::Windows ? '\\' : '/'; }

std::string join_components(std::string_view directory, std::string_view name, PathRules rules) {
  std::string path(directory);
  if (path.empty() || !is_separator(path.back(), rules)) path += separator(rules);
  path.append(name);
  return path;
}

// Walks a path's components, skipping empty ones (repeated or trailing separators) and ".".
class Components {
 public:
  Components(std::string_view path, PathRules rules) : path_(path), rules_(rules) {}

  std::optional<std::string_view> next() {
    while (position_ <= path_.size()) {
      size_t end = position_;
      while (end < path_.size() && !is_separator(path_[end], rules_)) ++end;
      const std::string_view part = path_.substr(position_, end - position_);
      position_ = end + 1;
      if (!part.empty() && part != ".") return part;
    }
    return std::nullopt;
  }

 private:
  std::string_view path_;
  PathRules rules_;
  size_t position_ = 0;
};

// The bytes of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte, which
// names from download_file_name never hold).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// What one character of `sequence_bytes` UTF-8 bytes costs: bytes on Linux; on Windows one UTF-16
// unit, or two (a surrogate pair) for the four-byte characters beyond U+FFFF.
size_t character_length(size_t sequence_bytes, PathRules rules) {
  if (rules == PathRules::Linux) return sequence_bytes;
  return sequence_bytes == 4 ? 2 : 1;
}

// The longest start of `text` of whole characters that is at most `room` long.
size_t fitting_prefix(std::string_view text, size_t room, PathRules rules) {
  size_t bytes = 0;
  size_t used = 0;
  while (bytes < text.size()) {
    const size_t step = std::min(sequence_length(static_cast<unsigned char>(text[bytes])), text.size() - bytes);
    const size_t cost = character_length(step, rules);
    if (used + cost > room) break;
    used += cost;
    bytes += step;
  }
  return bytes;
}

void drop_trailing_dots_and_spaces(std::string& name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
}

bool is_forbidden_on_windows(char c) {
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*': return true;
    default: return false;
  }
}

// Windows opens these names as devices, in any letter case and whatever follows a dot: "nul.txt"
// is the null device. Windows also ignores spaces before that dot. The superscript digits count
// as digits here (Microsoft's file naming rules list COM¹ to LPT³).
bool is_windows_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper(base);
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  return digit == "\xc2\xb9" || digit == "\xc2\xb2" || digit == "\xc2\xb3";  // ¹ ² ³
}

// Letter case does not count on Windows: NTFS compares names after Unicode's simple upper-case
// mapping. Bytes that are not UTF-8 compare as they are.
bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  int32_t i = 0;
  int32_t j = 0;
  const auto a_length = static_cast<int32_t>(a.size());
  const auto b_length = static_cast<int32_t>(b.size());
  while (i < a_length && j < b_length) {
    const int32_t a_start = i;
    const int32_t b_start = j;
    UChar32 x = 0;
    UChar32 y = 0;
    U8_NEXT(a.data(), i, a_length, x);
    U8_NEXT(b.data(), j, b_length, y);
    if (x < 0 || y < 0) {
      if (a.substr(a_start, i - a_start) != b.substr(b_start, j - b_start)) return false;
    } else if (x != y && u_toupper(x) != u_toupper(y)) {
      return false;
    }
  }
  return i == a_length && j == b_length;
}

}  // namespace

std::string download_file_name(std::string_view proposed, PathRules rules) {
  size_t start = proposed.size();
  while (start > 0 && !is_separator(proposed[start - 1], rules)) --start;
  const std::string_view last = proposed.substr(start);
  if (last.empty() || last == "." || last == "..") return std::string(kFallbackName);
  std::string name = text::replace_invalid_utf8(last);
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (rules == PathRules::Windows && is_forbidden_on_windows(c))) c = '_';
  }
  if (rules == PathRules::Windows) {
    drop_trailing_dots_and_spaces(name);
    if (name.empty()) return std::string(kFallbackName);
    if (is_windows_device_name(name)) name.insert(0, "_");
  }
  return name;
}

FileNameParts split_file_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::size_t file_name_length(std::string_view name, PathRules rules) {
  if (rules == PathRules::Linux) return name.size();
  size_t units = 0;
  for (size_t i = 0; i < name.size();) {
    const size_t step = std::min(sequence_length(static_cast<unsigned char>(name[i])), name.size() - i);
    units += character_length(step, rules);
    i += step;
  }
  return units;
}

std::string numbered_file_name(const FileNameParts& parts, std::uint64_t n, std::size_t longest, PathRules rules) {
  const std::string counter = n == 0 ? "" : " (" + std::to_string(n) + ")";
  const size_t stem_length = file_name_length(parts.stem, rules);
  const size_t extension_length = file_name_length(parts.extension, rules);
  if (stem_length + counter.size() + extension_length <= longest) {
    return parts.stem + counter + parts.extension;
  }
  const bool keep_extension = extension_length <= kLongestKeptExtension;
  std::string stem = keep_extension ? parts.stem : parts.stem + parts.extension;
  const std::string_view extension = keep_extension ? std::string_view(parts.extension) : std::string_view();
  const std::size_t fixed = counter.size() + (keep_extension ? extension_length : 0);
  const std::size_t room = fixed < longest ? longest - fixed : 0;
  // Never a UTF-8 sequence (or on Windows a surrogate pair) cut in two.
  stem.resize(fitting_prefix(stem, room, rules));
  std::string name = stem + counter + std::string(extension);
  if (rules == PathRules::Windows) drop_trailing_dots_and_spaces(name);
  return name;
}

bool same_path(std::string_view a, std::string_view b, PathRules rules) {
  const bool a_absolute = !a.empty() && is_separator(a.front(), rules);
  const bool b_absolute = !b.empty() && is_separator(b.front(), rules);
  if (a_absolute != b_absolute) return false;
  // Compared in place: the scan of every reservation runs once per candidate name.
  Components left(a, rules);
  Components right(b, rules);
  while (true) {
    const auto x = left.next();
    const auto y = right.next();
    if (!x || !y) return !x && !y;
    if (rules == PathRules::Windows ? !same_name_ignoring_case(*x, *y) : *x != *y) return false;
  }
}

bool PendingDownloads::is_reserved(std::string_view path) const {
  for (const auto& [id, reserved] : by_download_) {
    if (same_path(reserved, path, rules_)) return true;
  }
  return false;
}

Result<std::string> PendingDownloads::reserve(DownloadId id, std::string_view directory, std::string_view name,
                                              const ClaimPath& claim, std::size_t longest) {
  const std::lock_guard lock(mutex_);
  if (by_download_.contains(id)) return Error{"download " + std::to_string(id) + " already has a destination"};
  const FileNameParts parts = split_file_name(name);
  // Each candidate costs a system call, so a 64-bit counter cannot run out in practice; the search
  // itself has no bound, as a folder may hold any number of numbered copies.
  for (std::uint64_t n = 0;; ++n) {
    std::string path = join_components(directory, numbered_file_name(parts, n, longest, rules_), rules_);
    if (is_reserved(path)) continue;
    Result<PathClaim> claimed = claim(path);
    if (!claimed) return Error{claimed.error()};
    if (claimed.value() == PathClaim::Taken) continue;
    by_download_.emplace(id, path);
    return path;
  }
}

std::optional<std::string> PendingDownloads::release(DownloadId id) {
  const std::lock_guard lock(mutex_);
  const auto found = by_download_.find(id);
  if (found == by_download_.end()) return std::nullopt;
  std::string path = std::move(found->second);
  by_download_.erase(found);
  return path;
}

std::size_t PendingDownloads::size() const {
  const std::lock_guard lock(mutex_);
  return by_download_.size();
}

std::string folder_of(std::string_view path, PathRules rules) {
  std::size_t end = path.size();
  while (end > 0 && !is_separator(path[end - 1], rules)) --end;
  if (end == 0) return ".";
  // The separator after a root stays: "/" and "C:\\" name the root, "" and "C:" would not.
  const bool drive_root = rules == PathRules::Windows && end == 3 && path[1] == ':';
  if (end == 1 || drive_root) return std::string(path.substr(0, end));
  return std::string(path.substr(0, end - 1));
}

std::string name_of(std::string_view path, PathRules rules) {
  std::size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1], rules)) --start;
  return std::string(path.substr(start));
}

std::string join_path(std::string_view folder, std::string_view name, PathRules rules) {
  return join_components(folder, name, rules);
}

}  // namespace tidewell::downloads
