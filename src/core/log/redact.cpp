#include "log/redact.h"

#include <array>
#include <cstddef>

namespace tidewell::log {
namespace {

bool is_alpha(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_name_char(char c) noexcept { return is_alpha(c) || is_digit(c) || c == '_' || c == '-'; }
bool is_quote(char c) noexcept { return c == '"' || c == '\''; }

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_lower(std::string_view name, std::string_view suffix) noexcept {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (lower(tail[i]) != suffix[i]) return false;
  }
  return true;
}

// Where an URL's authority ends: RFC 3986 ends it at the path, query or fragment; a log line also
// ends it where the URL itself ends (white space, quotes, angle brackets).
bool ends_authority(char c) noexcept {
  return c == '/' || c == '?' || c == '#' || is_space(c) || is_quote(c) || c == '<' || c == '>' || c == '`';
}

std::string redact_user_info(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t copied = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t marker = line.find("://", search);
    if (marker == std::string_view::npos) break;
    search = marker + 3;
    // A scheme is a letter and then letters, digits, '+', '-' or '.'.
    std::size_t scheme = marker;
    while (scheme > 0 && (is_alpha(line[scheme - 1]) || is_digit(line[scheme - 1]) || line[scheme - 1] == '+' ||
                          line[scheme - 1] == '-' || line[scheme - 1] == '.')) {
      --scheme;
    }
    if (scheme == marker || !is_alpha(line[scheme])) continue;
    const std::size_t start = marker + 3;
    std::size_t end = start;
    while (end < line.size() && !ends_authority(line[end])) ++end;
    // The last '@' ends the user information: one inside it would have to be percent-encoded.
    const std::size_t at = line.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos || at == 0) continue;
    out.append(line.substr(copied, start - copied));
    out.append(kRedacted);
    copied = start + at;
    search = end;
  }
  out.append(line.substr(copied));
  return out;
}

enum class Secret { None, Value, RestOfLine };

// A field whose value is a credential, by the end of its name, so that `password`,
// `proxy_password` and `Proxy-Authorization` are all found. The value of a header that carries
// credentials is its scheme and the credentials after it, so the rest of the line goes.
Secret secret_of(std::string_view name) noexcept {
  static constexpr std::array<std::string_view, 2> kRestOfLine = {"authorization", "cookie"};
  static constexpr std::array<std::string_view, 7> kValue = {"password", "passwd",  "secret", "token",
                                                             "apikey",   "api_key", "api-key"};
  for (const std::string_view suffix : kRestOfLine) {
    if (ends_with_lower(name, suffix)) return Secret::RestOfLine;
  }
  for (const std::string_view suffix : kValue) {
    if (ends_with_lower(name, suffix)) return Secret::Value;
  }
  return Secret::None;
}

bool ends_value(char c, Secret secret) noexcept {
  if (secret == Secret::RestOfLine) return c == '\n' || c == '\r';
  return is_space(c) || c == '&' || c == ';' || c == ',' || c == '#' || c == '}' || c == ']' || c == ')';
}

std::string redact_fields(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    if (!is_name_char(line[i]) || (i > 0 && is_name_char(line[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t name_end = i;
    while (name_end < line.size() && is_name_char(line[name_end])) ++name_end;
    const Secret secret = secret_of(line.substr(i, name_end - i));
    std::size_t p = name_end;
    i = name_end;
    if (secret == Secret::None) continue;
    if (p < line.size() && is_quote(line[p])) ++p;  // "password": ...
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (p >= line.size() || (line[p] != '=' && line[p] != ':')) continue;
    ++p;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    std::size_t value = p;
    std::size_t value_end = p;
    if (p < line.size() && is_quote(line[p])) {
      value = p + 1;
      value_end = line.find(line[p], value);
      if (value_end == std::string_view::npos) value_end = line.size();
    } else {
      while (value_end < line.size() && !ends_value(line[value_end], secret)) ++value_end;
    }
    if (value_end == value) continue;
    out.append(line.substr(copied, value - copied));
    out.append(kRedacted);
    copied = value_end;
    i = value_end;
  }
  out.append(line.substr(copied));
  return out;
}

}  // namespace

std::string redact_secrets(std::string_view line) { return redact_fields(redact_user_info(line)); }

}  // namespace tidewell::log
