/*
 * Creates or empties a file, writes the text with a single call and, if asked, flushes it before
 * the handle closes.
 */
#include "win32/common/whole_file.h"

#include <windows.h>

#include "win32/common/text.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

Status write_whole_file(const std::wstring& path, std::string_view text, Durability durability,
                        const std::string& shown) {
  // WriteFile takes a 32-bit length; a larger size would be cut by the cast below.
  if (text.size() > MAXDWORD) return Error{"the text for " + shown + " is too large"};
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error("cannot create " + shown);
  DWORD written = 0;
  if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    return last_error("cannot write " + shown);
  }
  // The flush needs the handle still open, and its failure counts as a failed write.
  if (durability == Durability::OnDisk && !FlushFileBuffers(file.get())) return last_error("cannot write " + shown);
  return ok();
}

}  // namespace tidewell::platform::win32
