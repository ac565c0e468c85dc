/*
 * Works out whether a connection goes direct or through a proxy, from the current user's Windows
 * settings. The settings are read afresh on each call; when they want automatic configuration,
 * WinHTTP is asked about the URL, which can block. Both results go to decide_proxy, which makes
 * the choice, and its decision becomes a StreamRoute or an error. No state is kept between calls.
 */
#include "win32/notifications/proxy_route.h"

#include <optional>

#include "notifications/proxy_choice.h"
#include "win32/common/text.h"
#include "win32/notifications/winhttp_support.h"

namespace tidewell::platform::win32 {
namespace {

// Takes ownership of a string WinHTTP allocated, so the caller must not use or free `text`
// afterwards. Null gives an empty string.
std::string owned_text(LPWSTR text) {
  const UniqueGlobalMemory owned(text);
  return text == nullptr ? std::string() : to_utf8(text);
}

Result<notifications::ProxySettings> user_settings() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    // Read before any other call can overwrite the thread's last error.
    const DWORD code = GetLastError();
    // A user without any settings: Windows' default is automatic detection.
    if (code == ERROR_FILE_NOT_FOUND) return notifications::ProxySettings{true, {}, {}, {}};
    return winhttp_error("cannot read the proxy settings", code);
  }
  notifications::ProxySettings settings;
  settings.auto_detect = config.fAutoDetect != FALSE;
  settings.auto_config_url = owned_text(config.lpszAutoConfigUrl);
  settings.proxy = owned_text(config.lpszProxy);
  settings.bypass = owned_text(config.lpszProxyBypass);
  return settings;
}

// What the automatic configuration answers for `url`; nothing when it has no answer (no script
// found or fetched, or the script failed), after which the manual settings apply.
std::optional<notifications::AutomaticAnswer> automatic_answer(HINTERNET session, const std::wstring& url,
                                                               const notifications::ProxySettings& settings) {
  // Named because `options` keeps only a pointer into it: it must live until WinHttpGetProxyForUrl
  // returns.
  const std::wstring script = to_wide(settings.auto_config_url);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  // Both sources can be set at once, so the flags are added to rather than assigned.
  if (!script.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = script.c_str();
  }
  // A script behind an intranet server that asks for the user's sign-in gets it.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return std::nullopt;
  notifications::AutomaticAnswer answer;
  answer.proxy = owned_text(info.lpszProxy);
  answer.bypass = owned_text(info.lpszProxyBypass);
  // A named proxy with an empty name counts as direct too.
  answer.direct = info.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || answer.proxy.empty();
  return answer;
}

}  // namespace

Result<StreamRoute> resolve_stream_route(HINTERNET lookup_session, const std::wstring& url, const std::string& host,
                                         int port) {
  auto settings = user_settings();
  if (!settings) return Error{settings.error()};
  std::optional<notifications::AutomaticAnswer> automatic;
  // `automatic` stays empty both when it is not wanted and when the lookup has no answer.
  if (notifications::wants_automatic(settings.value()))
    automatic = automatic_answer(lookup_session, url, settings.value());
  const auto decision = notifications::decide_proxy(settings.value(), automatic, host, port);
  if (const auto* route = std::get_if<notifications::ProxyRoute>(&decision))
    return StreamRoute{false, to_wide(route->server)};
  if (const auto* unusable = std::get_if<notifications::UnusableProxy>(&decision)) return Error{unusable->reason};
  // Neither a proxy nor an unusable one: the default route is direct.
  return StreamRoute{};
}

}  // namespace tidewell::platform::win32
