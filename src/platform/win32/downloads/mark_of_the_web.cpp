#include "win32/downloads/mark_of_the_web.h"

#include <windows.h>

#include "win32/common/long_path.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/common/whole_file.h"

namespace tidewell::platform::win32 {

Status write_mark_of_the_web(const std::string& path, std::string_view text) {
  const std::wstring file_path = long_path(to_wide(path));
  // The file itself, opened first: a stream opened on a name with no file creates the file, and
  // its volume says whether it keeps streams at all.
  const UniqueFileHandle file(CreateFileW(file_path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error("cannot open " + path);
  DWORD flags = 0;
  if (!GetVolumeInformationByHandleW(file.get(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return last_error("cannot read the file system of " + path);
  }
  if ((flags & FILE_NAMED_STREAMS) == 0) return Error{"the file system of " + path + " keeps no alternate streams"};
  const std::wstring stream = file_path + L":Zone.Identifier";
  return write_whole_file(stream, text, Durability::Written, to_utf8(stream));
}

}  // namespace tidewell::platform::win32
