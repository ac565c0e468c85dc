#pragma once
// Where a download is saved: the file name it gets in the Downloads folder and the reservations
// that keep two downloads from ever being given the same path.
//
// Nothing here touches the file system. The caller passes in the claim of a path on disk, so the
// platform can make "is this name free?" and "it is ours now" one atomic step, and the tests can
// stand in for the disk with a table.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell {

// The name a download is saved under, from the path or name the platform proposes. Only its last
// component is used, so a proposal such as "../../.bashrc" can never leave the Downloads folder;
// bytes that are not UTF-8 become U+FFFD. A last component that is empty, "." or ".." names no file
// (joined to the folder it would mean the folder or its parent): the name is then "download".
std::string download_file_name(std::string_view proposed);

// A name split for numbering at its last ".": "archive.tar.gz" is "archive.tar" and ".gz". A name
// whose only "." is its first character (".env") or that has none ("README") is all stem.
struct FileNameParts {
  std::string stem;
  std::string extension;  // empty, or "." and what follows the last "."
};
FileNameParts split_file_name(std::string_view name);

// The n-th alternative to a taken name: stem, " (", n, ")" and extension, e.g. "report (2).pdf".
std::string numbered_file_name(const FileNameParts& parts, std::uint64_t n);

// True when two paths name the same file component by component: repeated separators and "."
// components do not count, ".." does (it is not resolved).
bool same_path(std::string_view a, std::string_view b);

// What a claim found at a path on disk.
enum class PathClaim {
  Claimed,  // nothing was there; the path now belongs to the caller
  Taken,    // something is already there (a file, a folder, a link, even a dangling one)
};

// Claims `path` on disk atomically, or says why it cannot be claimed at all (an error that trying
// other names in the same folder will not fix, such as a missing or read-only folder).
using ClaimPath = std::function<Result<PathClaim>(const std::string& path)>;

// The destinations reserved for downloads that have started and not yet finished, per download
// URL, oldest first. Safe to use from any thread: one mutex guards the whole table, and it is held
// across a whole choice of name, so two downloads starting at once never share a path.
class PendingDownloads {
 public:
  // Chooses the destination for a download of `url` named `name` in `directory`: the name itself,
  // else "stem (1).ext", "stem (2).ext" and so on, the first that no pending download holds and
  // that `claim` can take on disk. The chosen path is queued under `url`. There is no upper bound
  // on the counter; an error from `claim` ends the search and reserves nothing.
  Result<std::string> reserve(std::string_view url, std::string_view directory, std::string_view name,
                              const ClaimPath& claim);

  // Takes out the oldest destination reserved under `url`, if any. Downloads of one URL are told
  // apart only by their order, so the first to finish releases the first reservation.
  std::optional<std::string> release(std::string_view url);

  // How many destinations are reserved, under all URLs.
  std::size_t size() const;

 private:
  bool is_reserved(std::string_view path) const;

  mutable std::mutex mutex_;
  // Invariant while the mutex is free: no URL maps to an empty queue.
  std::map<std::string, std::deque<std::string>, std::less<>> by_url_;
};

}  // namespace tidewell
