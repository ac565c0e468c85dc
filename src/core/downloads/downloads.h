#pragma once
// Where a download is saved: the file name it gets in the Downloads folder and the reservations
// that keep two downloads from ever being given the same path.
//
// Nothing here touches the file system. The caller passes in the claim of a path on disk, so the
// platform can make "is this name free?" and "it is ours now" one atomic step, and the tests can
// stand in for the disk with a table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::downloads {

// The file system a download is saved on, which decides what a name may hold: Linux file systems
// refuse only "/" and NUL and count a name's length in bytes; Windows takes the backslash as a separator
// too, refuses < > : " | ? * and control characters, reserves device names such as CON and NUL
// whatever their extension, drops trailing dots and spaces, counts in UTF-16 code units and does
// not tell letter case apart. Each function takes the rules as a parameter, so both sets are
// tested in either build; the default is the system the program runs on.
enum class PathRules { Linux, Windows };
#ifdef _WIN32
inline constexpr PathRules kNativePathRules = PathRules::Windows;
#else
inline constexpr PathRules kNativePathRules = PathRules::Linux;
#endif

// The name a download is saved under, from the path or name the platform proposes. Only its last
// component is used (after the last "/", and on Windows also the last backslash), so a proposal such as
// "../../.bashrc" can never leave the Downloads folder; bytes that are not UTF-8 become U+FFFD and
// control characters "_", since a NUL would cut the name short at the system call and a line
// break breaks every list of files. A last component that is empty, "." or ".." names no file
// (joined to the folder it would mean the folder or its parent): the name is then "download".
//
// On Windows also: < > : " | ? * become "_" (a ":" would otherwise name an alternate data stream
// of another file); trailing dots and spaces are removed, as Windows would remove them when the
// file is created, so the reserved name is the one on disk; and a device name (CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9 and COM or LPT with a superscript digit, in any case and with any
// extension, such as "aux.txt") gets a "_" in front, since opening it would open the device.
std::string download_file_name(std::string_view proposed, PathRules rules = kNativePathRules);

// A name split for numbering at its last ".": "archive.tar.gz" is "archive.tar" and ".gz". A name
// whose only "." is its first character (".env") or that has none ("README") is all stem.
struct FileNameParts {
  std::string stem;
  std::string extension;  // empty, or "." and what follows the last "."
};
FileNameParts split_file_name(std::string_view name);

// The longest file name the file systems take: 255 bytes on Linux (NAME_MAX), 255 UTF-16 code
// units on Windows (NTFS and exFAT).
inline constexpr std::size_t kLongestFileName = 255;

// A name's length as `rules` count it: bytes on Linux, UTF-16 code units on Windows (a character
// beyond U+FFFF takes two).
std::size_t file_name_length(std::string_view name, PathRules rules = kNativePathRules);

// An extension longer than this is no file type but part of the name: "notes.2026 minutes of the
// board meeting held in..." is shortened like a name without one, so its end does not survive
// alone.
inline constexpr std::size_t kLongestKeptExtension = 32;

// Try `n` of a name: the name itself for 0, then stem, " (", n, ")" and extension, e.g.
// "report (2).pdf". A result longer than `longest` (counted as `rules` count) has its stem cut at
// a character boundary, so that the extension (which picks the application that opens the file)
// and the counter survive and the name stays valid UTF-8; a name whose extension is longer than
// kLongestKeptExtension is cut as a whole. On Windows a cut that leaves the name ending in a dot
// or a space loses those too, as Windows would drop them.
std::string numbered_file_name(const FileNameParts& parts, std::uint64_t n, std::size_t longest = kLongestFileName,
                               PathRules rules = kNativePathRules);

// A path split and joined as `rules` spell paths, by text alone (nothing is resolved): the
// separator is "/", and on Windows also the backslash. The folder of a name without one is ".";
// of a file at a root, the root ("/", "C:\\"). `join_path` adds the system's separator unless the
// folder ends with one.
std::string folder_of(std::string_view path, PathRules rules = kNativePathRules);
std::string name_of(std::string_view path, PathRules rules = kNativePathRules);
std::string join_path(std::string_view folder, std::string_view name, PathRules rules = kNativePathRules);

// True when two paths name the same file component by component: repeated separators and "."
// components do not count, ".." does (it is not resolved). On Windows "/" and the backslash are both
// separators and letter case does not count (Unicode's simple upper-case mapping, the one NTFS
// compares names with).
bool same_path(std::string_view a, std::string_view b, PathRules rules = kNativePathRules);

// What a claim found at a path on disk.
enum class PathClaim {
  Claimed,  // nothing was there; the path now belongs to the caller
  Taken,    // something is already there (a file, a folder, a link, even a dangling one)
};

// Claims `path` on disk atomically, or says why it cannot be claimed at all (an error that trying
// other names in the same folder will not fix, such as a missing or read-only folder).
using ClaimPath = std::function<Result<PathClaim>(const std::string& path)>;

// One download, as the platform numbers them: unique among the downloads of a window for as long
// as it runs. Two downloads of one URL are two downloads.
using DownloadId = std::uint64_t;

// The destinations reserved for downloads that have started and not yet finished, by download.
// Safe to use from any thread: one mutex guards the whole table, and it is held across a whole
// choice of name, so two downloads starting at once never share a path.
class PendingDownloads {
 public:
  // Paths are joined and compared by `rules`: on Windows a reservation holds its name whatever the
  // letter case or separator another path spells it with.
  explicit PendingDownloads(PathRules rules = kNativePathRules) : rules_(rules) {}

  // Chooses the destination for download `id` named `name` in `directory`: the name itself, else
  // "stem (1).ext", "stem (2).ext" and so on, each no longer than `longest`, the first that
  // no pending download holds and that `claim` can take on disk. There is no upper bound on the
  // counter; an error from `claim` ends the search and reserves nothing, and so does an `id`
  // that already holds a destination.
  Result<std::string> reserve(DownloadId id, std::string_view directory, std::string_view name, const ClaimPath& claim,
                              std::size_t longest = kLongestFileName);

  // Takes out the destination reserved for download `id`, if it holds one. Each download releases
  // its own, whatever the order in which downloads of one URL finish.
  std::optional<std::string> release(DownloadId id);

  // How many destinations are reserved, for every download under way.
  std::size_t size() const;

 private:
  bool is_reserved(std::string_view path) const;

  const PathRules rules_;
  mutable std::mutex mutex_;
  std::map<DownloadId, std::string> by_download_;
};

}  // namespace tidewell::downloads
