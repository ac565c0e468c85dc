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
  return rules.dump();
}

bool passes_top_level_rules(const url::Url& url) {
  return url.scheme() == "https" && !url.has_credentials() && decide_navigation(url).allow;
}

}  // namespace tidewell::navigation
