#pragma once
// Explorer's "show in folder", on its own for the tests; show_in_file_manager falls back from it.

#include <string>

#include "util/result.h"

namespace tidewell::platform::win32 {

// Opens the folder of the file at `path` (absolute, as Explorer shows it) with the file selected
// (SHOpenFolderAndSelectItems), COM initialised on the calling thread as needed.
Status select_in_folder(const std::string& path);

}  // namespace tidewell::platform::win32
