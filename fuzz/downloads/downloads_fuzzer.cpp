// Fuzz target for download naming and reservations.
//
// Input: the proposed name, then after a NUL byte the names already on disk, separated by NUL
// bytes (at most 64 of them).
//
// Invariants, checked on every input under the Linux rules and again under the Windows rules:
// - The saved name is one component: never empty, ".", ".." or containing "/" (on Windows nor the
//   backslash), and valid UTF-8 without control characters.
// - On Windows also: none of < > : " | ? *, no trailing dot or space, and no device name.
// - Splitting a name and joining its parts gives the name back; the extension is empty or starts
//   with "." and holds no other ".".
// - Every candidate name is at most kLongestFileName long as the system counts (bytes, UTF-16
//   units), valid UTF-8, and on Windows without a trailing dot or space.
// - The chosen path is in the folder, its name is not on disk, and it differs from every path
//   reserved before it; each download releases its own reservation, in any order.
// Any crash, sanitizer report or broken invariant aborts the run.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/downloads.h"
#include "text/utf8.h"

namespace {

using namespace tidewell;

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

constexpr std::string_view kFolder = "/downloads";

bool is_device_name(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}

void check(std::string_view input, downloads::PathRules rules) {
  const bool windows = rules == downloads::PathRules::Windows;
  const char separator = windows ? '\\' : '/';
  const std::string_view separators = windows ? "/\\" : "/";
  const size_t nul = input.find('\0');
  const std::string_view proposed = input.substr(0, nul);

  const std::string name = downloads::download_file_name(proposed, rules);
  if (name.empty() || name == "." || name == ".." || name.find_first_of(separators) != std::string::npos) {
    broken("saved name is not one component", name);
  }
  if (!text::is_valid_utf8(name)) broken("saved name is not UTF-8", name);
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) broken("saved name has a control character", name);
  }
  if (windows) {
    if (name.find_first_of("<>:\"|?*") != std::string::npos) broken("saved name has a reserved character", name);
    if (name.back() == '.' || name.back() == ' ') broken("saved name ends in a dot or space", name);
    if (is_device_name(name)) broken("saved name is a device", name);
  }

  const downloads::FileNameParts parts = downloads::split_file_name(name);
  if (parts.stem + parts.extension != name) broken("split does not join back", name);
  if (!parts.extension.empty() &&
      (parts.extension.front() != '.' || parts.extension.find('.', 1) != std::string::npos)) {
    broken("extension", parts.extension);
  }

  const std::string folder_prefix = std::string(kFolder) + separator;
  std::set<std::string> on_disk;
  if (nul != std::string_view::npos) {
    std::string_view rest = input.substr(nul + 1);
    while (!rest.empty() && on_disk.size() < 64) {
      const size_t end = rest.find('\0');
      on_disk.insert(folder_prefix + std::string(rest.substr(0, end)));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  const downloads::ClaimPath claim = [&](const std::string& path) -> Result<downloads::PathClaim> {
    const std::string_view candidate = std::string_view(path).substr(folder_prefix.size());
    if (downloads::file_name_length(candidate, rules) > downloads::kLongestFileName)
      broken("candidate name too long", candidate);
    if (!text::is_valid_utf8(candidate)) broken("candidate name is not UTF-8", candidate);
    if (windows && !candidate.empty() && (candidate.back() == '.' || candidate.back() == ' ')) {
      broken("candidate name ends in a dot or space", candidate);
    }
    return on_disk.insert(path).second ? downloads::PathClaim::Claimed : downloads::PathClaim::Taken;
  };

  downloads::PendingDownloads pending(rules);
  std::vector<std::string> chosen;
  for (const downloads::DownloadId id : {1, 2, 3}) {
    const std::set<std::string> before = on_disk;
    auto path = pending.reserve(id, kFolder, name, claim);
    if (!path) broken("reserve failed", path.error());
    const std::string& p = path.value();
    if (!p.starts_with(folder_prefix) || p.find_first_of(separators, folder_prefix.size()) != std::string::npos) {
      broken("chosen path leaves the folder", p);
    }
    if (before.contains(p)) broken("chosen path was on disk", p);
    for (const std::string& earlier : chosen) {
      if (downloads::same_path(earlier, p, rules)) broken("chosen path reserved twice", p);
    }
    chosen.push_back(p);
  }
  if (pending.release(3) != chosen[2] || pending.release(1) != chosen[0] || pending.release(1) ||
      pending.release(2) != chosen[1] || pending.size() != 0) {
    broken("release order", name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check(input, downloads::PathRules::Linux);
  check(input, downloads::PathRules::Windows);
  return 0;
}
