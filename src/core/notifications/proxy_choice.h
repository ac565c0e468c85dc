#pragma once
// Which proxy the notification stream takes, from proxy settings in the form Windows keeps them
// (the user's Internet Options, or what an automatic configuration script answered): a proxy list
// and a bypass list as text. Pure decisions over those texts, so that the stream goes where the
// user's browser goes.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tidewell::notifications {

// The user's settings, each text empty when not set.
struct ProxySettings {
  bool auto_detect = false;     // "Automatically detect settings" (WPAD)
  std::string auto_config_url;  // "Use setup script"
  std::string proxy;            // "Use a proxy server": "host:port" or "http=h:p;https=h:p;..."
  std::string bypass;           // the exceptions: "*.example.com;10.*;<local>"
};

// What an automatic configuration answered for the stream's URL: no proxy, or a proxy list and a
// bypass list in the same forms as the manual settings.
struct AutomaticAnswer {
  bool direct = true;
  std::string proxy;
  std::string bypass;
};

// The automatic configuration runs first when the settings ask for it; only when it gives no
// answer (nothing detected, the script cannot be fetched or fails) do the manual settings apply,
// as in Windows' own clients.
inline bool wants_automatic(const ProxySettings& settings) {
  return settings.auto_detect || !settings.auto_config_url.empty();
}

struct DirectRoute {};
struct ProxyRoute {
  std::string server;  // "host:port", as WinHTTP takes a named proxy
};
// The settings name only proxies this client cannot speak to (a SOCKS proxy, a TLS proxy): going
// around them directly would leave the user's route, so the attempt fails instead.
struct UnusableProxy {
  std::string reason;
};
using ProxyDecision = std::variant<DirectRoute, ProxyRoute, UnusableProxy>;

// The route to https://host:port from a proxy list and its bypass list.
ProxyDecision choose_proxy(std::string_view proxy_list, std::string_view bypass_list, std::string_view host, int port);

// The whole decision: the automatic answer when there is one (`automatic` empty when the settings
// ask for none or it gave no answer), else the manual settings.
ProxyDecision decide_proxy(const ProxySettings& settings, const std::optional<AutomaticAnswer>& automatic,
                           std::string_view host, int port);

// Whether `host` (with the URL's port) is in the bypass list: entries separated by ';', ',' or
// white space, each a host name or address with '*' wildcards, optionally with "scheme://" before
// it and ":port" after it; "<local>" stands for every host name without a dot. Case-insensitive.
bool bypasses_proxy(std::string_view bypass_list, std::string_view host, int port);

}  // namespace tidewell::notifications
