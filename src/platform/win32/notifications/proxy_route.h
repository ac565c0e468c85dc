#pragma once
// The route the stream takes to the service through the user's proxy settings: the same settings
// the user's browser and the web view follow (Internet Options: automatic detection, a setup
// script, a proxy server and its exceptions).

#include <windows.h>
// After windows.h, which it needs.
#include <winhttp.h>

#include <string>

#include "util/result.h"

namespace tidewell::platform::win32 {

struct StreamRoute {
  bool direct = true;
  std::wstring proxy;  // "host:port" when not direct
};

// Looked up for each connection, since the settings may have changed since the last one.
// `lookup_session` is a synchronous WinHTTP session for the automatic configuration, which
// fetches and runs the setup script (it blocks while it does; WinHTTP caches what it found).
Result<StreamRoute> resolve_stream_route(HINTERNET lookup_session, const std::wstring& url, const std::string& host,
                                         int port);

}  // namespace tidewell::platform::win32
