/*
 * Rewrites an absolute path by its text alone, without asking the file system. long_path picks the
 * root, a drive or a server with its share, and hands what follows to resolved, which splits at
 * either slash and joins the surviving components with backslashes. Other shapes come back
 * unchanged.
 */
#include "win32/common/long_path.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tidewell::platform::win32 {
namespace {

bool is_slash(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// `rest`'s components after `root`, resolved, each after a "\".
std::wstring resolved(std::wstring root, std::wstring_view rest) {
  std::vector<std::wstring_view> parts;
  std::size_t start = 0;
  // The bound is inclusive so that an empty last part gets its pass and is skipped; start then
  // passes the size and the loop ends.
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_slash(rest[end])) ++end;
    const std::wstring_view part = rest.substr(start, end - start);
    if (part == L"..") {
      // With nothing left to pop, ".." is dropped: "a\..\..\b" leaves only "b".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  for (const std::wstring_view part : parts) root.append(L"\\").append(part);
  // "C:" alone names the current folder of drive C: the root is "C:\".
  if (parts.empty()) root.append(L"\\");
  return root;
}

}  // namespace

std::wstring long_path(std::wstring path) {
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return path;
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_slash(path[2])) {
    return resolved(L"\\\\?\\" + path.substr(0, 2), std::wstring_view(path).substr(3));
  }
  if (path.size() >= 2 && is_slash(path[0]) && is_slash(path[1])) {
    // \\server\share: the two first components are the root, which ".." does not climb above.
    const std::wstring_view rest = std::wstring_view(path).substr(2);
    const auto server_end = std::find_if(rest.begin(), rest.end(), is_slash);
    if (server_end == rest.end() || server_end == rest.begin()) return path;
    const auto share_end = std::find_if(server_end + 1, rest.end(), is_slash);
    if (share_end == server_end + 1) return path;
    std::wstring root = L"\\\\?\\UNC\\";
    root.append(rest.begin(), server_end).append(L"\\").append(server_end + 1, share_end);
    // When the path ends at the share, share_end + 1 would lie past the end and substr would
    // throw.
    const std::wstring_view tail =
        share_end == rest.end() ? std::wstring_view() : rest.substr(share_end - rest.begin() + 1);
    return resolved(root, tail);
  }
  return path;
}

}  // namespace tidewell::platform::win32
