#include "gtk/notifications/proxy_route.h"

#include <gio/gio.h>

#include <optional>
#include <string_view>

#include "gtk/common/gobject_ptr.h"

namespace tidewell::platform {
namespace {

// GIO's proxy schemes in curl's words. GIO's SOCKS5 and SOCKS4a let the proxy resolve the host
// name, which is curl's socks5h and socks4a.
std::optional<std::string> curl_proxy_scheme(std::string_view scheme) {
  if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a") return std::string(scheme);
  if (scheme == "socks5" || scheme == "socks") return std::string("socks5h");
  return std::nullopt;
}

}  // namespace

Result<ProxyRoute> resolve_proxy(const std::string& url) {
  GErrorPtr error;
  StrvPtr proxies(g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, out(error)));
  if (!proxies) return Error{"cannot look up the proxy: " + error_text(error.get())};
  // The resolver lists what to try in order; the first route curl can take is the one used.
  for (gchar** entry = proxies.get(); *entry != nullptr; ++entry) {
    const std::string_view address(*entry);
    if (address == "direct://") return ProxyRoute{};
    const auto separator = address.find("://");
    if (separator == std::string_view::npos) continue;
    const auto scheme = curl_proxy_scheme(address.substr(0, separator));
    if (!scheme) continue;
    ProxyRoute route{false, *scheme + std::string(address.substr(separator)), ""};
    if (const UriPtr uri{g_uri_parse(*entry, G_URI_FLAGS_HAS_PASSWORD, nullptr)}) {
      if (const char* password = g_uri_get_password(uri.get())) route.password = password;
    }
    return route;
  }
  return Error{"the proxy settings name no proxy that can be used"};
}

std::string without_password(std::string text, const std::string& password) {
  if (password.empty()) return text;
  for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at + 3)) {
    text.replace(at, password.size(), "***");
  }
  return text;
}

}  // namespace tidewell::platform
