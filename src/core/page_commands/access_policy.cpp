#include "page_commands/access_policy.h"

#include <algorithm>

namespace tidewell::page_commands {
namespace {

// Iterative glob match with single backtracking point: linear in practice, never exponential.
bool glob_match(std::string_view pattern, std::string_view text) {
  size_t p = 0;
  size_t t = 0;
  size_t star = std::string_view::npos;
  size_t mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool label_matches(std::string_view pattern, std::string_view label) { return glob_match(pattern, label); }

bool url_matches_pattern(std::string_view pattern, const url::Url& page) {
  const size_t scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos) return false;
  const std::string_view scheme = pattern.substr(0, scheme_end);
  const std::string_view rest = pattern.substr(scheme_end + 3);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view host = rest.substr(0, slash);
  const std::string_view path_pattern = rest.substr(slash);
  if (page.scheme() != scheme) return false;
  if (page.host() != std::optional<std::string_view>(host)) return false;
  // The pattern names no port, which in URLPattern matches only the scheme's default port (an
  // explicit default port is removed by URL parsing).
  if (page.port().has_value()) return false;
  if (page.has_opaque_path()) return false;
  // In a path pattern only "*" is special here; every other character compares exactly.
  if (path_pattern.find('?') != std::string_view::npos) return false;
  return glob_match(path_pattern, page.path());
}

bool is_command_allowed(const config::AccessGrant& grant, std::string_view command, const CommandOrigin& origin) {
  if (std::find(grant.permissions.begin(), grant.permissions.end(), command) == grant.permissions.end()) return false;
  const bool window_matches = std::any_of(grant.windows.begin(), grant.windows.end(), [&](const std::string& pattern) {
    return label_matches(pattern, origin.window_label);
  });
  if (!window_matches) return false;
  // Embedded pages are never covered by the hosted-pages grant.
  if (origin.remote_page == nullptr) return false;
  return std::any_of(grant.remote_urls.begin(), grant.remote_urls.end(),
                     [&](const std::string& pattern) { return url_matches_pattern(pattern, *origin.remote_page); });
}

bool is_command_allowed_from(const config::AccessGrant& grant, std::string_view command, const CommandSender& sender) {
  if (!sender.top_level) return false;
  const auto allowed_for = [&](std::string_view address) {
    const auto page = url::Url::parse(address);
    const bool local = page && page->scheme() == config::kAssetScheme;
    const CommandOrigin origin{sender.window_label, page && !local ? &*page : nullptr};
    return page && is_command_allowed(grant, command, origin);
  };
  return allowed_for(sender.document_url) && allowed_for(sender.view_url);
}

}  // namespace tidewell::page_commands
