#pragma once
// Who the current user is, and access for that user alone.

#include <windows.h>

#include <string>

#include "util/result.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

// The security identifier of the user this process runs as, e.g. "S-1-5-21-...-1001".
Result<std::string> current_user_sid();

// A security descriptor whose access list grants everything to that user and nothing to anyone
// else, with no entries inherited from a parent object. Freed with LocalFree.
Result<UniqueLocalMemory> only_user_descriptor(const std::string& user_sid);

// Whether the owner of the kernel object `object` is the user `user_sid`; an error when it has none.
Result<bool> owned_by(HANDLE object, const std::string& user_sid);

}  // namespace tidewell::platform::win32
