#include "notifications/proxy_choice.h"

#include <charconv>
#include <utility>
#include <vector>

namespace tidewell::notifications {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_separator(char c) { return c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::vector<std::string_view> entries(std::string_view list) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && is_separator(list[at])) ++at;
    const std::size_t begin = at;
    while (at < list.size() && !is_separator(list[at])) ++at;
    if (at > begin) out.push_back(list.substr(begin, at - begin));
  }
  return out;
}

// '*' matches any run of characters, itself included the empty one; everything else matches
// itself. Both texts are lower case already.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<int> parse_port(std::string_view digits) {
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

// "host", "host:port", "[v6]" or "[v6]:port": the host part and the port text (empty when none).
std::pair<std::string_view, std::string_view> split_port(std::string_view address) {
  if (!address.empty() && address.front() == '[') {
    const auto close = address.find(']');
    if (close == std::string_view::npos) return {address, {}};
    if (close + 1 < address.size() && address[close + 1] == ':') {
      return {address.substr(0, close + 1), address.substr(close + 2)};
    }
    return {address.substr(0, close + 1), {}};
  }
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return {address, {}};
  return {address.substr(0, colon), address.substr(colon + 1)};
}

bool bypass_entry_matches(std::string_view entry, std::string_view host, int port) {
  const std::string pattern = lower(entry);
  if (pattern == "<local>") return host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos;
  std::string_view rest = pattern;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
    if (rest.substr(0, scheme_end) != "https") return false;
    rest.remove_prefix(scheme_end + 3);
  }
  const auto [host_pattern, port_text] = split_port(rest);
  if (!port_text.empty()) {
    // A port pattern such as ":*" matches every port.
    if (port_text != "*" && parse_port(port_text) != port) return false;
  }
  return glob_match(host_pattern, lower(host));
}

// A proxy list entry: "[protocol=][scheme://]host[:port]".
struct ProxyEntry {
  std::string protocol;  // empty: for every protocol
  std::string scheme;    // empty or "http": how to talk to the proxy
  std::string_view address;
};

ProxyEntry parse_entry(std::string_view entry) {
  ProxyEntry out;
  const auto equals = entry.find('=');
  const auto scheme_end = entry.find("://");
  if (equals != std::string_view::npos && (scheme_end == std::string_view::npos || equals < scheme_end)) {
    out.protocol = lower(entry.substr(0, equals));
    entry.remove_prefix(equals + 1);
  }
  if (const auto end = entry.find("://"); end != std::string_view::npos) {
    out.scheme = lower(entry.substr(0, end));
    entry.remove_prefix(end + 3);
  }
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  out.address = entry;
  return out;
}

ProxyDecision route_through(const ProxyEntry& entry) {
  if (!entry.scheme.empty() && entry.scheme != "http") {
    return UnusableProxy{"the proxy settings name a proxy that is not an HTTP proxy"};
  }
  const auto [host, port_text] = split_port(entry.address);
  if (host.empty() || host == "[]") return UnusableProxy{"the proxy settings name a proxy without a host"};
  if (port_text.empty()) return ProxyRoute{std::string(host) + ":80"};  // the port HTTP proxies listen on
  const auto port = parse_port(port_text);
  if (!port) return UnusableProxy{"the proxy settings name a proxy with an invalid port"};
  return ProxyRoute{std::string(host) + ":" + std::to_string(*port)};
}

}  // namespace

bool bypasses_proxy(std::string_view bypass_list, std::string_view host, int port) {
  for (const auto entry : entries(bypass_list)) {
    if (bypass_entry_matches(entry, host, port)) return true;
  }
  return false;
}

ProxyDecision choose_proxy(std::string_view proxy_list, std::string_view bypass_list, std::string_view host, int port) {
  const auto listed = entries(proxy_list);
  if (listed.empty() || bypasses_proxy(bypass_list, host, port)) return DirectRoute{};
  std::optional<ProxyEntry> for_all;
  bool socks = false;
  for (const auto text : listed) {
    ProxyEntry entry = parse_entry(text);
    if (entry.protocol == "https") return route_through(entry);
    if (entry.protocol.empty() && !for_all) for_all = entry;
    if (entry.protocol == "socks") socks = true;
  }
  if (for_all) return route_through(*for_all);
  // Windows' own clients send what has no proxy of its own through the SOCKS proxy; WinHTTP
  // speaks no SOCKS, and going around it would leave the route the user set.
  if (socks) return UnusableProxy{"the proxy settings name only a SOCKS proxy, which this program cannot use"};
  return DirectRoute{};  // proxies for other protocols only: https goes directly
}

ProxyDecision decide_proxy(const ProxySettings& settings, const std::optional<AutomaticAnswer>& automatic,
                           std::string_view host, int port) {
  if (automatic) {
    if (automatic->direct) return DirectRoute{};
    return choose_proxy(automatic->proxy, automatic->bypass, host, port);
  }
  return choose_proxy(settings.proxy, settings.bypass, host, port);
}

}  // namespace tidewell::notifications
