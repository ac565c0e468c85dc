/*
 * Tests the gate that decides whether a page may run a native command, using the access grant that
 * the application's own configuration builds, so a change there shows up here too. Table rows
 * start from an allowed call and change its page, window or command; a seeded random test then
 * compares the gate with the same rule written out by hand. The last test covers the form that
 * takes a sender, with addresses as text.
 */
#include <gtest/gtest.h>

#include <random>

#include "config/identity.h"
#include "page_commands/access_policy.h"

namespace tidewell::page_commands {
namespace {

const std::string kOrigin(config::kServiceOrigin);
constexpr std::string_view kNotify = "plugin:notification|notify";

// The grant is returned by value because the context that holds it ends with this function. The
// ASSERT macros return without a value, so they cannot be used here.
config::AccessGrant grant() {
  auto context = config::build_application_context();
  EXPECT_TRUE(context.ok());
  return context.value().access;
}

// The texts are owned strings because many rows join them from temporaries, which a string_view
// would outlive.
struct Case {
  const char* name;
  std::string command;
  std::string window;
  std::optional<std::string> page;  // nothing: an embedded (local) page
  bool allowed;
};

TEST(AccessPolicy, OnlyNotificationsFromServicePagesInMain) {
  // The four allowed rows show that path, query, fragment and an explicit :443, the default port
  // of https, make no difference. The last two rows fix that the command is compared exactly, with
  // no case folding and no trimming.
  const Case cases[] = {
      {"service page in main", std::string(kNotify), "main", kOrigin + "/calendar", true},
      {"service root", std::string(kNotify), "main", kOrigin + "/", true},
      {"query and fragment", std::string(kNotify), "main", kOrigin + "/calendar?week=3#today", true},
      {"explicit default port", std::string(kNotify), "main", "https://" + std::string(config::kServiceHost) + ":443/x",
       true},
      {"another port", std::string(kNotify), "main", "https://" + std::string(config::kServiceHost) + ":8443/x", false},
      {"http on the service host", std::string(kNotify), "main", "http://" + std::string(config::kServiceHost) + "/x",
       false},
      {"subdomain", std::string(kNotify), "main", "https://sub." + std::string(config::kServiceHost) + "/x", false},
      {"another host", std::string(kNotify), "main", "https://elsewhere.test/", false},
      {"embedded page", std::string(kNotify), "main", std::nullopt, false},
      {"asset scheme", std::string(kNotify), "main", "tidewell-asset://localhost/index.html", false},
      {"another window", std::string(kNotify), "main2", kOrigin + "/calendar", false},
      {"empty window", std::string(kNotify), "", kOrigin + "/calendar", false},
      {"open a URL", "plugin:opener|open_url", "main", kOrigin + "/calendar", false},
      {"read the current deep link", "plugin:deep-link|get_current", "main", kOrigin + "/calendar", false},
      {"register a scheme", "plugin:deep-link|register", "main", kOrigin + "/calendar", false},
      {"window command", "plugin:window|close", "main", kOrigin + "/calendar", false},
      {"event command", "plugin:event|listen", "main", kOrigin + "/calendar", false},
      {"path command", "plugin:path|resolve_directory", "main", kOrigin + "/calendar", false},
      {"permission request", "plugin:notification|request_permission", "main", kOrigin + "/calendar", false},
      {"case differs", "plugin:notification|Notify", "main", kOrigin + "/calendar", false},
      {"trailing space", "plugin:notification|notify ", "main", kOrigin + "/calendar", false},
  };
  const config::AccessGrant g = grant();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the if because origin points into it, so it has to live until the call; an
    // embedded page leaves it empty and is passed on as a null pointer.
    std::optional<url::Url> page;
    if (c.page) {
      auto parsed = url::Url::parse(*c.page);
      ASSERT_TRUE(parsed);
      page = std::move(parsed).value();
    }
    const CommandOrigin origin{c.window, page ? &*page : nullptr};
    EXPECT_EQ(is_command_allowed(g, c.command, origin), c.allowed);
  }
}

TEST(AccessPolicy, LabelGlobs) {
  EXPECT_TRUE(label_matches("main", "main"));
  EXPECT_FALSE(label_matches("main", "Main"));
  EXPECT_TRUE(label_matches("ma*", "main"));
  EXPECT_TRUE(label_matches("m?in", "main"));
  EXPECT_TRUE(label_matches("*", ""));
  // A question mark stands for exactly one character: the pattern needs four, and min has three.
  EXPECT_FALSE(label_matches("m?in", "min"));
  // With the first star empty, a takes the first letter and the second star has to cover the other
  // 19,999 before b and c match. Recursing once per letter would go about 20,000 deep.
  EXPECT_TRUE(label_matches("*a*b*c*", std::string(20000, 'a') + "bc"));
}

// Random commands, windows and page URLs: the one command from a service page in `main` is the
// only thing ever allowed.
TEST(AccessPolicy, PropertyOnlyTheOneCommandFromServicePagesInMain) {
  const config::AccessGrant g = grant();
  std::mt19937 random(20261213);
  const std::vector<std::string> commands = {
      std::string(kNotify), "plugin:notification|notify2", "plugin:x|y", "", "notify", "plugin:notification|"};
  const std::vector<std::string> windows = {"main", "main ", "mai", "other", "*", ""};
  const std::vector<std::string> hosts = {std::string(config::kServiceHost), "elsewhere.test",
                                          "sub." + std::string(config::kServiceHost), "127.0.0.1"};
  // blob:https puts a whole https address behind the blob scheme: the service host is in the text,
  // yet the page must be refused.
  const std::vector<std::string> schemes = {"https", "http", "tidewell-asset", "blob:https", "wss"};
  for (int i = 0; i < 5000; ++i) {
    const std::string& command = commands[random() % commands.size()];
    const std::string& window = windows[random() % windows.size()];
    const std::string& host = hosts[random() % hosts.size()];
    const std::string& scheme = schemes[random() % schemes.size()];
    const bool with_port = random() % 3 == 0;
    const std::string text = scheme + "://" + host + (with_port ? ":" + std::to_string(random() % 65536) : "") + "/p" +
                             std::to_string(random() % 100);
    auto page = url::Url::parse(text);
    ASSERT_TRUE(page) << text;
    // Asks for port() rather than with_port because an explicit 443 on https is the same origin.
    // About one draw in 1,080 is allowed (1/6 command, 1/6 window, 1/4 host, 1/5 scheme, 2/3 no
    // port), so roughly five of the 5,000 test the yes answer.
    const bool expected = command == kNotify && window == "main" && page->scheme() == "https" &&
                          page->host() == std::optional<std::string_view>(config::kServiceHost) && !page->port();
    EXPECT_EQ(is_command_allowed(g, command, CommandOrigin{window, &*page}), expected)
        << command << " " << window << " " << text;
  }
}

// The document must be top level and covered by the grant, and the view must be at a service page
// too. The two addresses need not be equal: in the second row the document has ?week=2 while the
// view has no query.
TEST(AccessPolicy, CommandsAreBoundToTheirSender) {
  const config::AccessGrant g = grant();
  const std::string service = kOrigin + "/calendar";
  const std::string other_port = "https://" + std::string(config::kServiceHost) + ":8443/spoof";
  struct SenderCase {
    const char* name;
    std::string document;
    bool top_level;
    std::string view;
    bool allowed;
  };
  const SenderCase cases[] = {
      {"service page in the view", service, true, service, true},
      {"after a same-origin history change", kOrigin + "/calendar?week=2", true, service, true},
      {"a foreign document while the view loads a service page", "https://elsewhere.test/evil", true, service, false},
      {"a page the grant does not cover while the view loads a service page", other_port, true, service, false},
      {"a service document while the view is elsewhere", service, true, "https://elsewhere.test/", false},
      {"an embedded frame of a service page", service, false, service, false},
      {"an embedded page", "tidewell-asset://localhost/index.html", true, service, false},
      {"an address that does not parse", "https://", true, service, false},
      {"no view address", service, true, "", false},
  };
  for (const SenderCase& c : cases) {
    EXPECT_EQ(is_command_allowed_from(g, kNotify, CommandSender{"main", c.document, c.top_level, c.view}), c.allowed)
        << c.name;
  }
  // With a sender that passes, the command and the window label still decide.
  EXPECT_FALSE(is_command_allowed_from(g, "plugin:opener|open_url", CommandSender{"main", service, true, service}));
  EXPECT_FALSE(is_command_allowed_from(g, kNotify, CommandSender{"other", service, true, service}));
}

}  // namespace
}  // namespace tidewell::page_commands
