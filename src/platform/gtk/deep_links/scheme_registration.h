#pragma once
// Making this executable the desktop's handler of URL schemes: a desktop entry that runs it (the
// installed one when it already does, else one written to the user's applications folder), made
// the default x-scheme-handler in mimeapps.list.

#include <string>
#include <vector>

#include "util/result.h"

namespace tidewell::platform {

// Stops at the first scheme that cannot be registered and answers why.
Status register_url_schemes(const std::string& identifier, const std::vector<std::string>& schemes);

}  // namespace tidewell::platform
