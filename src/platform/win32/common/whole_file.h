#pragma once
// A small file written whole in one call: the shell's state files, a download's mark of the web.

#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform::win32 {

enum class Durability {
  Written,  // handed to the system, which writes it when it will
  OnDisk,   // on the disk before the call returns (before a rename puts it in another's place)
};

// Writes `text` as the whole of the file at `path` (any name the file system takes: a file, or a
// file's stream "name:stream"), replacing what was there, byte for byte. Errors name the file as
// `shown`.
Status write_whole_file(const std::wstring& path, std::string_view text, Durability durability,
                        const std::string& shown);

}  // namespace tidewell::platform::win32
