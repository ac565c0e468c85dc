#include "navigation/top_level_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <regex>

#include "config/identity.h"
#include "navigation/navigation_policy.h"
#include "navigation/sign_in_paths.h"

namespace tidewell::navigation {
namespace {

const std::string kHost(config::kServiceHost);
const std::string kOrigin(config::kServiceOrigin);
// A listed frame origin of the tests' own, so the table does not depend on the build's list.
constexpr std::array<std::string_view, 1> kListed{"https://weather.test"};

enum class Frame { Top, Child };
enum class Kind { Document, Subresource };

// Applies the rule list the way the web engine does for one load: rules in order, a matching
// "block" blocks, a matching "ignore-previous-rules" lifts every block before it. A trigger without
// resource types or load contexts matches every one. The patterns use only what ECMAScript regexes
// read the same way (anchors, classes, groups, '?', '*', '+').
bool blocked(const nlohmann::json& rules, const std::string& url, Frame frame, Kind kind = Kind::Document) {
  bool block = false;
  for (const auto& rule : rules) {
    const auto& trigger = rule["trigger"];
    if (trigger.contains("resource-type")) {
      EXPECT_EQ(trigger["resource-type"], nlohmann::json::array({"document"}));
      if (kind != Kind::Document) continue;
    }
    if (trigger.contains("load-context")) {
      const std::string wanted = frame == Frame::Top ? "top-frame" : "child-frame";
      const auto& contexts = trigger["load-context"];
      if (std::find(contexts.begin(), contexts.end(), wanted) == contexts.end()) continue;
    }
    auto flags = std::regex::ECMAScript;
    if (!trigger["url-filter-is-case-sensitive"].get<bool>()) flags |= std::regex::icase;
    if (!std::regex_search(url, std::regex(trigger["url-filter"].get<std::string>(), flags))) continue;
    const std::string action = rule["action"]["type"];
    if (action == "block") block = true;
    if (action == "ignore-previous-rules") block = false;
  }
  return block;
}

struct Case {
  std::string name;
  std::string url;  // as the web engine serialises it
  bool top_blocked;
  bool child_blocked;
};

TEST(TopLevelRules, Table) {
  const auto rules = nlohmann::json::parse(top_level_content_rules(kHost, kListed));
  const Case cases[] = {
      {"start page", kOrigin + "/calendar", false, false},
      {"service root", kOrigin + "/", false, false},
      {"numeric port", "https://" + kHost + ":8443/calendar", false, false},
      {"password smuggling another host", "https://" + kHost + ":x@elsewhere.test/evil", true, true},
      {"numeric password smuggling another host", "https://" + kHost + ":443@elsewhere.test/evil", true, true},
      {"user-only userinfo on the service", "https://user@" + kHost + "/other", true, true},
      {"service host as the user name", "https://" + kHost + "@elsewhere.test/", true, true},
      {"@ in the path", kOrigin + "/@elsewhere.test/x", false, false},
      {"@ in the query", kOrigin + "/x?u=a@elsewhere.test", false, false},
      {"trailing dot", "https://" + kHost + "./calendar", true, true},
      {"longer host", "https://" + kHost + "x.test/", true, true},
      {"subdomain", "https://sub." + kHost + "/", true, true},
      {"port without digits", "https://" + kHost + ":/x", true, true},
      {"http on the service host", "http://" + kHost + "/calendar", true, true},
      {"another host", "https://elsewhere.test/frame", true, true},
      {"listed frame origin", "https://weather.test/widget", true, false},
      {"listed host over http", "http://weather.test/widget", true, true},
      {"listed host on another port", "https://weather.test:8443/widget", true, true},
      {"listed host as a prefix", "https://weather.testx/widget", true, true},
      {"listed host's subdomain", "https://a.weather.test/widget", true, true},
      {"listed host with a user name", "https://u@weather.test/widget", true, true},
      // Blob documents never leave the engine: at the top level the policy decides them.
      {"service blob", "blob:" + kOrigin + "/0d1e", false, false},
      {"listed origin's blob", "blob:https://weather.test/0d1e", false, false},
      {"another origin's blob", "blob:https://elsewhere.test/0d1e", false, true},
      {"Google sign-in start", kOrigin + "/oauth/google?next=%2Fcalendar", true, true},
      {"Google prefix with a port", "https://" + kHost + ":8443/oauth/googlefoo", true, true},
      {"Google prefix in another case", kOrigin + "/OAuth/google", false, false},
      {"desktop start", kOrigin + "/auth/desktop/start", true, true},
      {"desktop start with query", kOrigin + "/auth/desktop/start?state=1", true, true},
      {"desktop start with fragment", kOrigin + "/auth/desktop/start#x", true, true},
      {"desktop start with trailing slash", kOrigin + "/auth/desktop/start/", false, false},
      {"desktop start as a prefix", kOrigin + "/auth/desktop/startx", false, false},
      {"prepare page", kOrigin + "/auth/desktop/prepare?next=x", false, false},
      {"Google path on another host", "https://elsewhere.test/oauth/google", true, true},
      {"Google path on the listed origin", "https://weather.test/oauth/google", true, false},
      {"about:blank", "about:blank", false, false},
      {"about:srcdoc", "about:srcdoc", false, false},
      {"data", "data:text/html,hi", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(blocked(rules, c.url, Frame::Top), c.top_blocked) << c.url;
    EXPECT_EQ(blocked(rules, c.url, Frame::Child), c.child_blocked) << c.url;
  }
}

// Every spelling the service may read as the claim is stopped for every request of every frame,
// and the top-level document at the claim's own spelling alone is left to the policy.
TEST(TopLevelRules, TheClaimIsStoppedForEveryRequest) {
  const auto rules = nlohmann::json::parse(top_level_content_rules(kHost, kListed));
  const std::string own = kOrigin + "/auth/desktop/claim?code=x";
  for (const Frame frame : {Frame::Top, Frame::Child}) {
    EXPECT_EQ(blocked(rules, own, frame, Kind::Document), frame == Frame::Child);
    EXPECT_TRUE(blocked(rules, own, frame, Kind::Subresource));
  }
  const std::string spellings[] = {
      kOrigin + "/auth/desktop/%63laim?code=x",
      kOrigin + "/auth/desktop/c%6Caim?code=x",
      kOrigin + "/%61uth/desktop/claim",
      kOrigin + "/auth/%64esktop/claim#f",
      "https://" + kHost + ":8443/auth/desktop/claim",
      kOrigin + "//auth/desktop/claim?code=x",
      kOrigin + "/auth//desktop/claim",
      kOrigin + "/auth/desktop/claim/",
      kOrigin + "/auth/desktop/claim;x=1?code=x",
      kOrigin + "/auth;x/desktop/claim",
      kOrigin + "/AUTH/Desktop/CLAIM?code=x",
      kOrigin + "/x/..;/auth/desktop/claim",
      kOrigin + "/auth/desktop/claim",
  };
  for (const std::string& url : spellings) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(blocked(rules, url, Frame::Child, Kind::Document));
    EXPECT_TRUE(blocked(rules, url, Frame::Top, Kind::Subresource));
    EXPECT_TRUE(blocked(rules, url, Frame::Child, Kind::Subresource));
  }
  const std::string others[] = {
      kOrigin + "/auth/desktop/claims",
      kOrigin + "/auth/desktop/prepare?next=claim",
      kOrigin + "/calendar?next=/auth/desktop/claim",
      kOrigin + "/auth/desktop/%2Fclaim",
      "https://elsewhere.test/auth/desktop/claim",
  };
  for (const std::string& url : others) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(blocked(rules, url, Frame::Top, Kind::Subresource));
  }
}

// The sign-in start documents are stopped in every frame also when spelled with escapes the HTTP
// stack decodes, so the policy carries them out at the top and a frame gets nothing.
TEST(TopLevelRules, SignInStartsSpelledWithEscapes) {
  const auto rules = nlohmann::json::parse(top_level_content_rules(kHost, kListed));
  const std::string spellings[] = {
      kOrigin + "/oauth/%67oogle?next=x",
      kOrigin + "/%6Fauth/google",
      kOrigin + "/auth/desktop/%73tart",
      kOrigin + "/auth/desktop/st%61rt?flow=1",
  };
  for (const std::string& url : spellings) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(blocked(rules, url, Frame::Top));
    EXPECT_TRUE(blocked(rules, url, Frame::Child));
    EXPECT_FALSE(blocked(rules, url, Frame::Top, Kind::Subresource));
  }
}

TEST(TopLevelRules, TheHostIsMatchedLiterally) {
  const auto rules = nlohmann::json::parse(top_level_content_rules("a.b", {}));
  EXPECT_FALSE(blocked(rules, "https://a.b/", Frame::Top));
  EXPECT_TRUE(blocked(rules, "https://axb/", Frame::Top));
  EXPECT_TRUE(blocked(rules, "https://axb/", Frame::Child));
}

// The rules are only a first guard: whatever top-level document they let through, the policy
// must allow too; what the policy allows must pass them once credentials are gone, or the shell
// could never load it; and passes_top_level_rules says exactly what they do.
TEST(TopLevelRules, NarrowerThanThePolicy) {
  const auto rules = nlohmann::json::parse(top_level_content_rules(kHost, kListed));
  const std::string inputs[] = {
      kOrigin + "/calendar",
      "https://" + kHost + ":8443/x",
      "https://" + kHost + ":x@elsewhere.test/evil",
      "https://user:pw@" + kHost + "/other",
      "https://user@" + kHost + "/other",
      "https://" + kHost + "@elsewhere.test/",
      "https://" + kHost + "\\@elsewhere.test/",
      "https://" + kHost + "/\\elsewhere.test/",
      "HTTPS://" + kHost + "/Other",
      "https://" + kHost + "./",
      "https://" + kHost + ":443/x",
      "https://xn--bcher-kva.example/",
      "https://bücher.example/",
      kOrigin + "/oauth/google?x",
      kOrigin + "/auth/desktop/start",
      kOrigin + "/auth/desktop/start/",
      kOrigin + "/a?b=@elsewhere.test#@c",
      "http://" + kHost + "/",
      "https://weather.test/w",
      "https://u:p@weather.test/w",
      "https://weather.test:444/w",
      "https://elsewhere.test/w",
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const auto url = url::Url::parse(input);
    ASSERT_TRUE(url);
    // The rules concern web documents alone; other schemes never load from the network.
    if (url->scheme() != "https" && url->scheme() != "http") continue;
    const bool passes = !blocked(rules, url->href(), Frame::Top);
    // A spelling of a sign-in path that only a lenient router reads is refused by the policy in
    // every frame before the rules are asked.
    const SignInPathReading reading = read_sign_in_path(*url);
    if (reading.path != SignInPath::None && !reading.as_sent) {
      EXPECT_FALSE(decide_navigation(*url).allow);
      continue;
    }
    if (passes) {
      EXPECT_TRUE(decide_navigation(*url).allow);
    }
    EXPECT_EQ(passes_top_level_rules(*url), passes);
    // Likewise for frames: what the rules let into a frame, the frame's response check admits.
    if (!blocked(rules, url->href(), Frame::Child)) {
      EXPECT_TRUE(may_load_in_frame(*url, kListed));
    }
  }
}

}  // namespace
}  // namespace tidewell::navigation
