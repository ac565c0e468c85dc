/*
 * Compares a finished download's byte counts and words the reason when its end is missing.
 */
#include "downloads/download_end.h"

#include <algorithm>
#include <cctype>

namespace tidewell::downloads {

std::optional<std::string> download_incomplete(std::uint64_t announced, std::uint64_t received,
                                               std::string_view content_encoding) {
  if (announced == 0 || received >= announced) return std::nullopt;
  // Lowered because encoding names are case-insensitive: "Identity" is still judged by length,
  // "GZIP" is not.
  std::string encoding(content_encoding);
  std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (!encoding.empty() && encoding != "identity") return std::nullopt;
  return "the connection closed after " + std::to_string(received) + " of " + std::to_string(announced) + " bytes";
}

}  // namespace tidewell::downloads
