/*
 * Keeps three things in step: the table of page commands, the permissions the application grants,
 * and the script that gives pages their wrappers. The script also offers wrappers for commands
 * that are not granted, so being offered there does not mean being allowed.
 */
#include "page_commands/page_api.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/app_context.h"

namespace tidewell::page_commands {
namespace {

TEST(PageApi, TheGrantCoversExactlyTheCommandsCarriedOut) {
  const auto context = config::build_application_context();
  ASSERT_TRUE(context) << context.error();
  std::set<std::string> carried_out;
  for (const PageCommand& command : kPageCommands) {
    if (command.carried_out) carried_out.emplace(command.name);
  }
  const auto& permissions = context.value().access.permissions;
  // Compared as sets, so order and repeats do not matter, but a permission without a carried-out
  // command fails, and so does the reverse.
  EXPECT_EQ(std::set<std::string>(permissions.begin(), permissions.end()), carried_out);
  EXPECT_EQ(carried_out, std::set<std::string>{std::string(kNotifyCommand)});
}

TEST(PageApi, EveryCommandHasOneNameAndOneWrapper) {
  std::set<std::string> names;
  std::set<std::string> wrappers;
  for (const PageCommand& command : kPageCommands) {
    EXPECT_TRUE(names.emplace(command.name).second) << command.name;
    EXPECT_TRUE(wrappers.emplace(std::string(command.api) + "." + std::string(command.method)).second)
        << command.method;
    // Compares addresses: the lookup must return the table's own entry, which is why the loop
    // takes a reference and not a copy.
    EXPECT_EQ(find_page_command(command.name), &command);
  }
  EXPECT_EQ(find_page_command("plugin:notification|notify2"), nullptr);
  EXPECT_EQ(find_page_command(""), nullptr);
}

TEST(PageApi, TheScriptOffersEachCommandUnderItsApi) {
  const std::string script = page_api_script();
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"an API object",
       "  const deepLink = Object.freeze({\n    getCurrent: () => invoke('plugin:deep-link|get_current', {}),\n"},
      {"a wrapper with arguments",
       "    openUrl: (url, openWith) => invoke('plugin:opener|open_url', {url: String(url), with: openWith}),\n"},
      {"the global", "value: Object.freeze({invoke, deepLink, notification, opener}),"},
  };
  // The search is for exact text, indentation and line ends included, so a change to the script's
  // layout fails here too.
  for (const auto& c : cases) EXPECT_NE(script.find(c.expected), std::string::npos) << c.name << "\n" << script;
}

}  // namespace
}  // namespace tidewell::page_commands
