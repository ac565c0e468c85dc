/*
 * Turns links handed to the program into checked URLs, and writes the texts that carry links or
 * register their handler. A launch's arguments go through read_launch_argument, which tries each
 * scheme with launch_link_refusal and then launch_link. Announcements are JSON arrays that
 * deep_link_payload writes and parse_deep_link_payload reads, and desktop_claim_url maps a sign-in
 * link to the service. The only state kept is the claim URL's parsed base.
 */
#include "deep_links/deep_links.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "config/identity.h"

namespace tidewell::deep_links {

std::optional<url::Url> desktop_claim_url(const url::Url& link) {
  if (link.scheme() != config::kUrlScheme) return std::nullopt;
  // The host of a non-special scheme is kept exactly as written: "AUTH" or "%61uth" is not "auth".
  if (link.host() != std::optional<std::string_view>("auth")) return std::nullopt;
  const auto code = url::first_query_value(link, config::kClaimQueryKey);
  if (!code) return std::nullopt;
  // Parsed once, by the first call that gets this far. Origin and path come from constants, so the
  // link decides nothing but the code value.
  static const auto claim_base = url::Url::parse(std::string(config::kServiceOrigin) + std::string(config::kClaimPath));
  if (!claim_base) return std::nullopt;
  return url::with_single_query_pair(*claim_base, config::kClaimQueryKey, *code);
}

std::optional<std::vector<url::Url>> parse_deep_link_payload(std::string_view payload) {
  // With exceptions off, malformed text gives a discarded value, which is not an array, so the
  // next check covers it too. An empty array is valid and gives an empty list.
  const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return std::nullopt;
  std::vector<url::Url> links;
  links.reserve(json.size());
  for (const auto& element : json) {
    if (!element.is_string()) return std::nullopt;
    auto link = url::Url::parse(element.get_ref<const std::string&>());
    if (!link) return std::nullopt;
    links.push_back(std::move(link).value());
  }
  return links;
}

bool is_string_array_payload(std::string_view payload) {
  const auto json = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (!json.is_array()) return false;
  for (const auto& element : json) {
    if (!element.is_string()) return false;
  }
  return true;
}

std::string deep_link_payload(const std::vector<std::string>& links) {
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
  return nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<url::Url> launch_link(const std::vector<std::string>& arguments, std::string_view scheme) {
  if (arguments.size() != 1) return std::nullopt;
  auto link = url::Url::parse(arguments.front());
  if (!link || link->scheme() != scheme) return std::nullopt;
  return std::move(link).value();
}

std::optional<std::string> launch_link_refusal(const std::vector<std::string>& arguments, std::string_view scheme) {
  if (arguments.size() != 1) return std::nullopt;
  const std::string& argument = arguments.front();
  if (const auto link = launch_link(arguments, scheme)) {
    // The limit applies to the payload, not the bare link. Brackets and quotes add four bytes, so
    // an href of 8188 characters that need no escaping just fits in 8192.
    const std::size_t bytes = deep_link_payload({link->href()}).size();
    if (bytes <= kMaxAnnouncementBytes) return std::nullopt;
    return "the link takes " + std::to_string(bytes) + " bytes to hand over, more than the " +
           std::to_string(kMaxAnnouncementBytes) + " a shell takes";
  }
  // A URL parser takes the scheme in any case, after leading spaces and control characters.
  std::size_t start = 0;
  while (start < argument.size() && static_cast<unsigned char>(argument[start]) <= 0x20) ++start;
  // Leaves at least one character after the scheme, so the colon check below stays in bounds:
  // "tidewell" has 8 characters, so 9 must remain.
  if (argument.size() - start <= scheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    // Only the argument is lowered, so `scheme` has to be given in lower case to match.
    if (std::tolower(static_cast<unsigned char>(argument[start + i])) != scheme[i]) return std::nullopt;
  }
  if (argument[start + scheme.size()] != ':') return std::nullopt;
  return std::string("the link is not a valid URL");
}

LaunchArgument read_launch_argument(const std::vector<std::string>& arguments,
                                    const std::vector<std::string>& schemes) {
  for (const std::string& scheme : schemes) {
    // The refusal comes first because launch_link also accepts a link that is too long to hand
    // over.
    if (auto refusal = launch_link_refusal(arguments, scheme)) return {std::nullopt, std::move(refusal)};
    if (auto link = launch_link(arguments, scheme)) return {link->href(), std::nullopt};
  }
  return {};
}

std::vector<RegistryValue> windows_scheme_registration(std::string_view scheme, std::string_view identifier,
                                                       std::string_view executable_path) {
  const std::string key = "Software\\Classes\\" + std::string(scheme);
  const std::string exe(executable_path);
  // The quotes around the path and around %1, which Windows replaces with the link, keep each a
  // single argument even when it contains spaces.
  return {
      {key, "", "URL:" + std::string(identifier) + " protocol"},
      {key, "URL Protocol", ""},
      {key + "\\DefaultIcon", "", exe + ",0"},
      {key + "\\shell\\open\\command", "", "\"" + exe + "\" \"%1\""},
  };
}

std::string desktop_entry_exec(std::string_view executable_path) {
  // Inside a quoted argument, `"`, `` ` ``, `$` and `\` are escaped with a backslash; a literal
  // `%` is written `%%`. The whole value is then a desktop entry string, where `\` is escaped again.
  std::string quoted = "\"";
  // The two escaping passes add up: a `$` in the path becomes `\$` here and `\\$` below, and one
  // backslash ends up as four.
  for (const char c : executable_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  // Appended after the loop so that its percent sign is not doubled and remains a field code.
  quoted += "\" %u";
  std::string escaped;
  for (const char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace tidewell::deep_links
