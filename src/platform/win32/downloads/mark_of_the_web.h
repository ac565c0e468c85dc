#pragma once
// Writing a download's mark of the web (downloads::zone_identifier_text) into its
// Zone.Identifier stream, where Office, SmartScreen and Explorer read it.

#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform::win32 {

// Writes `text` into the Zone.Identifier stream of the file at `path` (UTF-8, absolute), which must
// be there already. Fails, writing nothing, on a file system that keeps no alternate streams
// (FAT32 and exFAT drives; Wine's, which would otherwise make a file named "name:Zone.Identifier"
// beside the download).
Status write_mark_of_the_web(const std::string& path, std::string_view text);

}  // namespace tidewell::platform::win32
