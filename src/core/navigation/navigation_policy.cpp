#include "navigation/navigation_policy.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "config/identity.h"
#include "navigation/sign_in_paths.h"
#include "url/form_urlencoded.h"
#include "url/text.h"

namespace tidewell::navigation {
namespace {

NavigationDecision allow() { return {true, NavigationEffect::None, std::nullopt, std::nullopt, std::nullopt}; }
NavigationDecision cancel(NavigationEffect effect) { return {false, effect, std::nullopt, std::nullopt, std::nullopt}; }

// The mailto: header fields that a mail client shows as text and the user reads before sending.
constexpr std::string_view kMailTextFields[] = {"to", "cc", "bcc", "subject", "body", "in-reply-to"};

bool is_mail_text_field(std::string_view raw_name) {
  // Decoding comes before lowercasing so that an encoded spelling matches too: "%53ubject" becomes
  // "Subject", then "subject".
  std::string name = url::detail::percent_decode(raw_name);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(std::begin(kMailTextFields), std::end(kMailTextFields), name) != std::end(kMailTextFields);
}

bool on_service_host(const url::Url& url) {
  const auto host = url.host();
  return host.has_value() && *host == config::kServiceHost;
}

}  // namespace

NavigationDecision decide_navigation(const url::Url& url) {
  const std::string_view scheme = url.scheme();
  if (scheme == "blob" || scheme == "about") return allow();
  if (scheme == "https" && on_service_host(url)) {
    const SignInPathReading reading = read_sign_in_path(url.path());
    // A spelling that only a lenient router takes for a sign-in path is no page of the service's.
    if (reading.path != SignInPath::None && !reading.as_sent) return cancel(NavigationEffect::LogBlocked);
    if (reading.path == SignInPath::GoogleSignIn) {
      // Scheme, host, port, query and fragment stay; only the path changes.
      return {false, NavigationEffect::StartPrepareHop, url::with_path(url, config::kDesktopPreparePath), std::nullopt,
              std::nullopt};
    }
    if (reading.path == SignInPath::DesktopStart) return cancel(NavigationEffect::OpenExternally);
    return allow();
  }
  if (scheme == "https" || scheme == "http" || scheme == "mailto") {
    return cancel(NavigationEffect::OpenExternally);
  }
  return cancel(NavigationEffect::LogBlocked);
}

bool opens_externally_from_new_window(const url::Url& url) {
  const std::string_view scheme = url.scheme();
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string external_form(const url::Url& url) {
  if (url.scheme() != "mailto") return url.href();
  std::string out = "mailto:";
  out += url.path();
  const std::string_view query = url.query().value_or("");
  // '?' goes before the first kept pair and '&' before later ones, so "attach=x&subject=hi" gives
  // "?subject=hi", and no '?' appears when nothing is kept.
  char separator = '?';
  std::size_t start = 0;
  while (start <= query.size() && !query.empty()) {
    const std::size_t amp = std::min(query.find('&', start), query.size());
    const std::string_view pair = query.substr(start, amp - start);
    // A pair without '=' is judged by its whole text, because substr reads npos as "to the end". A
    // kept pair is copied in its raw spelling.
    if (!pair.empty() && is_mail_text_field(pair.substr(0, pair.find('=')))) {
      out += separator;
      out += pair;
      separator = '&';
    }
    start = amp + 1;
  }
  return out;
}

std::string loggable_url(std::string_view text) {
  const auto lower = [](std::string_view in) {
    std::string out(in);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
  };
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::string(text);
  std::string scheme = lower(text.substr(0, colon));
  // Leading and trailing spaces are stripped by URL parsing; a link written " tidewell:..." is the
  // same link.
  scheme.erase(0, scheme.find_first_not_of(" \t\n\r\f"));
  // The service takes its claim under more spellings than the parser calls the claim (percent-
  // encoded letters, repeated or trailing slashes), and its other codes (the Google sign-in's) are
  // as secret: every code of a URL that names the service host is left out, as the parser reads the
  // host (percent-encoded, in capitals, with a trailing dot) or anywhere in text it cannot parse.
  const auto names_service_host = [&] {
    const auto same_letter = [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    if (std::search(text.begin(), text.end(), config::kServiceHost.begin(), config::kServiceHost.end(), same_letter) !=
        text.end()) {
      return true;
    }
    const auto parsed = url::Url::parse(text);
    if (!parsed || !parsed->host()) return false;
    std::string_view host = *parsed->host();
    if (host.ends_with('.')) host.remove_suffix(1);
    return host == config::kServiceHost;
  };
  const size_t query = text.find('?', colon);
  if (query == std::string_view::npos) return std::string(text);
  if (scheme != config::kUrlScheme && !names_service_host()) return std::string(text);
  const size_t fragment = text.find('#', query);
  const size_t query_end = fragment == std::string_view::npos ? text.size() : fragment;

  // Pairs are split at '&' and, as some servers also do, at ';'; a key is compared decoded and
  // without case, so that no spelling a server may take for `code` keeps its value.
  std::string out(text.substr(0, query + 1));
  size_t start = query + 1;
  while (start <= query_end) {
    const size_t amp = std::min(text.find_first_of("&;", start), query_end);
    const std::string_view pair = text.substr(start, amp - start);
    const size_t eq = pair.find('=');
    const std::string_view key = pair.substr(0, eq);
    const auto decoded = url::form_urlencoded_parse(key);
    const bool is_code = decoded.size() == 1 && lower(decoded.front().first) == config::kClaimQueryKey;
    if (is_code && eq != std::string_view::npos) {
      out.append(key).append("=REDACTED");
    } else {
      out.append(pair);
    }
    if (amp < query_end) out += text[amp];
    start = amp + 1;
  }
  out.append(text.substr(query_end));
  return out;
}

}  // namespace tidewell::navigation
