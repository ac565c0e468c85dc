#include "downloads/downloads.h"

#include <algorithm>

#include "text/utf8.h"

namespace tidewell {
namespace {

constexpr std::string_view kFallbackName = "download";

std::string join(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// Walks a path's components, skipping empty ones (repeated or trailing separators) and ".".
class Components {
 public:
  explicit Components(std::string_view path) : path_(path) {}

  std::optional<std::string_view> next() {
    while (position_ <= path_.size()) {
      const size_t slash = std::min(path_.find('/', position_), path_.size());
      const std::string_view part = path_.substr(position_, slash - position_);
      position_ = slash + 1;
      if (!part.empty() && part != ".") return part;
    }
    return std::nullopt;
  }

 private:
  std::string_view path_;
  size_t position_ = 0;
};

}  // namespace

std::string download_file_name(std::string_view proposed) {
  const size_t slash = proposed.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? proposed : proposed.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::string(kFallbackName);
  return text::replace_invalid_utf8(last);
}

FileNameParts split_file_name(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string numbered_file_name(const FileNameParts& parts, std::uint64_t n, std::size_t longest) {
  const std::string counter = n == 0 ? "" : " (" + std::to_string(n) + ")";
  if (parts.stem.size() + counter.size() + parts.extension.size() <= longest) {
    return parts.stem + counter + parts.extension;
  }
  const bool keep_extension = parts.extension.size() <= kLongestKeptExtension;
  std::string stem = keep_extension ? parts.stem : parts.stem + parts.extension;
  const std::string_view extension = keep_extension ? std::string_view(parts.extension) : std::string_view();
  const std::size_t fixed = counter.size() + extension.size();
  std::size_t room = fixed < longest ? longest - fixed : 0;
  // Back up to the first byte of a character: never a UTF-8 sequence cut in two.
  while (room > 0 && room < stem.size() && (static_cast<unsigned char>(stem[room]) & 0xC0) == 0x80) --room;
  stem.resize(std::min(room, stem.size()));
  return stem + counter + std::string(extension);
}

bool same_path(std::string_view a, std::string_view b) {
  const bool a_absolute = !a.empty() && a.front() == '/';
  const bool b_absolute = !b.empty() && b.front() == '/';
  if (a_absolute != b_absolute) return false;
  // Compared in place: the scan of every reservation runs once per candidate name.
  Components left(a);
  Components right(b);
  while (true) {
    const auto x = left.next();
    const auto y = right.next();
    if (x != y) return false;
    if (!x) return true;
  }
}

bool PendingDownloads::is_reserved(std::string_view path) const {
  for (const auto& [id, reserved] : by_download_) {
    if (same_path(reserved, path)) return true;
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
    std::string path = join(directory, numbered_file_name(parts, n, longest));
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

}  // namespace tidewell
