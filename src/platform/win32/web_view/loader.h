#pragma once
// Finding the WebView2 runtime: the loader DLL that ships beside the executable, its one entry
// point, and what the user is told when either or the runtime itself is missing.

#include <windows.h>

#include <string>
#include <string_view>

#include "util/result.h"
#include "web_view/runtime.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                   ICoreWebView2EnvironmentOptions* options,
                                                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done);

// Loads WebView2Loader.dll from the executable's folder (never from the search path, where another
// program's copy could be found first) and finds CreateCoreWebView2EnvironmentWithOptions. The DLL
// stays loaded for the life of the process.
Result<CreateEnvironment> load_environment_factory();

// <LocalAppData>\<product>\WebView2: the runtime's profile (cookies, cache) for this user.
Result<std::wstring> user_data_folder(std::string_view product_name);

// Logs the failure and tells the user, in a message box owned by `owner` (may be null), what is
// missing or failed and what mends it. Returns when the user has closed the box.
void report_missing(web_view::Missing missing, std::string_view product_name, const std::string& error, HWND owner);

}  // namespace tidewell::platform::win32
