#include "win32/web_view/loader.h"

#include <shlobj.h>

#include <cstdio>

#include "log/log.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

std::string hresult_text(std::string_view what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
  std::string text(what);
  return text.append(" (").append(code).append(")");
}

Result<CreateEnvironment> load_environment_factory() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return last_error("cannot read the executable's path");
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"WebView2Loader.dll";
  // Loaded once and kept: the runtime's objects call into it for the life of the process.
  HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) return last_error("cannot load " + to_utf8(path));
  FARPROC entry = GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions");
  if (entry == nullptr) return last_error("WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions");
  // A FARPROC is the generic function pointer of GetProcAddress; the DLL's export has this type.
  return reinterpret_cast<CreateEnvironment>(reinterpret_cast<void*>(entry));
}

Result<std::wstring> user_data_folder(std::string_view product_name) {
  UniqueCoTaskMemory folder;
  PWSTR raw = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw);
  folder.reset(raw);
  if (FAILED(found)) return Error{hresult_text("cannot find the local application data folder", found)};
  return std::wstring(static_cast<const wchar_t*>(folder.get())) + L"\\" + to_wide(product_name) + L"\\WebView2";
}

void report_missing(web_view::Missing missing, std::string_view product_name, const std::string& error, HWND owner) {
  if (missing == web_view::Missing::ViewFailed) {
    log::warn("could not create the web view", {{"error", error}});
  } else {
    log::warn("could not start the web view runtime", {{"error", error}});
  }
  const web_view::MissingText text = web_view::missing_text(missing, product_name, error);
  // Without an owner the box would open behind whatever has the foreground; it is the only thing
  // this launch shows.
  MessageBoxW(owner, to_wide(text.body).c_str(), to_wide(text.title).c_str(),
              MB_OK | MB_ICONERROR | (owner == nullptr ? MB_SETFOREGROUND : 0));
}

}  // namespace tidewell::platform::win32
