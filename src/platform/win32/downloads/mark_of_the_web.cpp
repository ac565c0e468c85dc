#include "win32/downloads/mark_of_the_web.h"

#include <windows.h>

#include "win32/common/long_path.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

Status write_small_file(const std::wstring& path, std::string_view text) {
  if (text.size() > MAXDWORD) return Error{"the text is too large"};
  const UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return last_error("cannot create " + to_utf8(path));
  DWORD written = 0;
  if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    return last_error("cannot write " + to_utf8(path));
  }
  return ok();
}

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
  return write_small_file(file_path + L":Zone.Identifier", text);
}

}  // namespace tidewell::platform::win32
