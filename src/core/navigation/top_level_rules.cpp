#include "navigation/top_level_rules.h"

#include <nlohmann/json.hpp>

#include "config/identity.h"
#include "navigation/navigation_policy.h"

namespace tidewell::navigation {
namespace {

// Escapes every character the rule-list regex dialect treats as special.
std::string regex_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

nlohmann::json rule(std::string_view action, std::string filter, nlohmann::json load_context) {
  nlohmann::json trigger = {
      {"url-filter", std::move(filter)},
      {"url-filter-is-case-sensitive", true},
      {"resource-type", {"document"}},
  };
  trigger["load-context"] = std::move(load_context);
  return {{"trigger", std::move(trigger)}, {"action", {{"type", action}}}};
}

// A rule for every request of every frame: documents, subresources of each type, pings.
nlohmann::json request_rule(std::string_view action, std::string filter, bool case_sensitive) {
  return {{"trigger", {{"url-filter", std::move(filter)}, {"url-filter-is-case-sensitive", case_sensitive}}},
          {"action", {{"type", action}}}};
}

char hex_digit(int value) { return "0123456789abcdef"[value]; }

// A pattern for a path segment spelled `word` as the HTTP stack may send it: each letter itself or
// percent-encoded (which the stack decodes). The dialect has no alternation, so a letter is read as
// "the letter or '%'" followed by the optional digits of its escape: a few spellings that are no
// escape at all match too, which only stops nonsense paths. With `lenient`, the rule ignores case
// (so upper-case letters and escapes match too) and the segment may carry ";" parameters.
std::string spelled_segment(std::string_view word, bool lenient) {
  std::string out;
  for (const char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    const char high = hex_digit(byte / 16);
    const char low = hex_digit(byte % 16);
    out += '[';
    out += c;
    out += "%]";
    out += high;
    out += '?';
    if (low >= 'a' && !lenient) {
      out += '[';
      out += low;
      out += static_cast<char>(low - 'a' + 'A');
      out += "]?";
    } else {
      out += low;
      out += '?';
    }
  }
  if (lenient) out += "(;[^/?#]*)?";
  return out;
}

// The path `/a/b/c` as spelled segments: each separator one slash, or with `lenient` any number,
// after any leading path a router may resolve away ("/x/..;/a/b/c").
std::string spelled_path(std::string_view path, bool lenient) {
  std::string out = lenient ? "(/[^?#]*)?" : "";
  std::size_t start = 1;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    out += lenient ? "/+" : "/";
    out += spelled_segment(path.substr(start, slash - start), lenient);
    start = slash + 1;
  }
  return out;
}

}  // namespace

std::string top_level_content_rules(std::string_view host, FrameOrigins listed) {
  // The authority must be the host itself, then an optional numeric port, then the path's '/'.
  // Nothing else may follow the host: a ':' that is not followed by digits and '/' could be a
  // password ("https://host:x@elsewhere/"), and a '.' another label or the root ("host.").
  const std::string service = "^https://" + regex_escape(host) + "(:[0-9]+)?/";
  const std::string google = service + regex_escape(config::kGoogleSignInPrefix.substr(1));
  const std::string start = service + regex_escape(config::kDesktopStartPath.substr(1));
  // The rule-list dialect has no alternation: the exact start path is the path alone, or the path
  // followed by its query or fragment.
  const nlohmann::json top = {"top-frame"};
  const nlohmann::json child = {"child-frame"};
  const nlohmann::json any = {"top-frame", "child-frame"};
  nlohmann::json rules = nlohmann::json::array({
      rule("block", "^https?://", top),
      rule("ignore-previous-rules", service, top),
      // Frames: nothing, then the service and the listed origins, and blob: documents they made.
      rule("block", ".*", child),
      rule("ignore-previous-rules", service, child),
      rule("ignore-previous-rules", "^blob:" + service.substr(1), child),
      // about:blank and about:srcdoc take the origin of the document that made them.
      rule("ignore-previous-rules", "^about:", child),
  });
  for (const std::string_view origin : listed) {
    const std::string exact = "^" + regex_escape(origin) + "/";
    rules.push_back(rule("ignore-previous-rules", exact, child));
    rules.push_back(rule("ignore-previous-rules", "^blob:" + exact.substr(1), child));
  }
  rules.push_back(rule("block", google, any));
  rules.push_back(rule("block", start + "$", any));
  rules.push_back(rule("block", start + "[?#]", any));
  // The same sign-in documents spelled with escapes the HTTP stack decodes; spellings that only a
  // lenient router reads as them never get this far (the policy stops them in every frame).
  const std::string authority = "^https://" + regex_escape(host) + "(:[0-9]+)?";
  rules.push_back(rule("block", authority + spelled_path(config::kGoogleSignInPrefix, false), any));
  const std::string spelled_start = authority + spelled_path(config::kDesktopStartPath, false);
  rules.push_back(rule("block", spelled_start + "$", any));
  rules.push_back(rule("block", spelled_start + "[?#]", any));
  // The claim signs the window in whoever requests it, and most requests are no navigation the
  // policy sees: every request of every frame to any spelling the service may read as the claim
  // is stopped, but the top-level document at the claim's own spelling, which only the shell's
  // own load of a sign-in link's claim gets past the policy with.
  const std::string claim = authority + spelled_path(config::kClaimPath, true) + "/*";
  rules.push_back(request_rule("block", claim + "$", false));
  rules.push_back(request_rule("block", claim + "[?#]", false));
  const std::string own_claim = service + regex_escape(config::kClaimPath.substr(1));
  rules.push_back(rule("ignore-previous-rules", own_claim + "$", top));
  rules.push_back(rule("ignore-previous-rules", own_claim + "[?#]", top));
  return rules.dump();
}

bool passes_top_level_rules(const url::Url& url) {
  return url.scheme() == "https" && !url.has_credentials() && decide_navigation(url).allow;
}

}  // namespace tidewell::navigation
