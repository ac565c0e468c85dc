#pragma once
// How a download's end is judged, and the room the web view's partial file takes beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "downloads/downloads.h"

namespace tidewell::downloads {

// The web view writes a download's body to its destination's name plus this suffix and renames
// the file into place at the end, so a destination's name must leave room for the suffix.
inline constexpr std::string_view kPartialDownloadSuffix = ".wkdownload";
inline constexpr std::size_t kLongestDownloadName = kLongestFileName - kPartialDownloadSuffix.size();

// Why a download the web view reports finished did not complete, or nothing when it did: fewer
// bytes received than the response announced (`announced` 0: no length announced). The length of a
// body with a Content-Encoding other than identity counts the encoded bytes, which the download
// does not, so such a body cannot be judged by it and counts as complete.
std::optional<std::string> download_incomplete(std::uint64_t announced, std::uint64_t received,
                                               std::string_view content_encoding);

}  // namespace tidewell::downloads
