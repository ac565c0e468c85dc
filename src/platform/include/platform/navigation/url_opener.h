#pragma once
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform {

// Opens a URL with the system's default handler for its scheme (browser, mail client). The error
// carries the system's own text, e.g. "Operation not supported" when no handler is registered.
Status open_uri_externally(std::string_view uri);

// Opens a file or folder with the system's default handler for its content type.
Status open_path_externally(const std::string& path);

}  // namespace tidewell::platform
