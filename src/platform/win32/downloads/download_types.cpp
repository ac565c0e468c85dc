// The content type Windows gives a saved file, which decides whether it is opened or only shown.
#include <windows.h>
// After windows.h, which it needs.
#include <shlwapi.h>

#include <string>

#include "platform/downloads/download_files.h"
#include "win32/common/text.h"

namespace tidewell::platform {
namespace {

// The "Content Type" the classes registry gives the extension, or empty when it gives none.
std::string content_type_of_extension(const std::wstring& extension) {
  wchar_t type[256];
  DWORD length = ARRAYSIZE(type);
  const HRESULT result =
      AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_CONTENTTYPE, extension.c_str(), nullptr, type, &length);
  if (FAILED(result)) return {};
  return win32::to_utf8(type);
}

}  // namespace

DownloadTypes download_types(const std::string& path) {
  // Windows picks the program that opens a file by its extension alone and never by its bytes,
  // so the type by name is also the type that picks the application.
  const std::wstring wide = win32::to_wide(path);
  const wchar_t* extension = PathFindExtensionW(wide.c_str());
  if (extension == nullptr || *extension == L'\0') return {};
  const std::string type = content_type_of_extension(extension);
  return {.by_name = type, .of_file = type};
}

}  // namespace tidewell::platform
