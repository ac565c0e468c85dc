/*
 * Checks how the arguments of a notify call, JSON text with an options object, become a title and
 * body or a refusal with an error text. A title is required but may be empty; a missing body
 * becomes empty text, while a body of another type, null included, is refused.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "page_commands/notify_command.h"

namespace tidewell::page_commands {
namespace {

TEST(NotifyCommand, ReadsTitleAndBody) {
  struct Case {
    const char* name;
    const char* args;
    std::optional<NotificationText> expected;  // nothing: refused
  };
  const Case cases[] = {
      {"title and body", R"({"options":{"title":"Stand-up","body":"in 5 minutes"}})",
       NotificationText{"Stand-up", "in 5 minutes"}},
      {"no body", R"({"options":{"title":"Stand-up"}})", NotificationText{"Stand-up", ""}},
      {"other options ignored", R"({"options":{"title":"T","body":"B","icon":"x.png","tag":7,"data":{}}})",
       NotificationText{"T", "B"}},
      {"empty title", R"({"options":{"title":""}})", NotificationText{"", ""}},
      {"markup kept as text", R"({"options":{"title":"<b>","body":"a & b"}})", NotificationText{"<b>", "a & b"}},
      {"escaped unicode", R"({"options":{"title":"caf\u00e9 \ud83d\udcc5"}})",
       NotificationText{"caf\xC3\xA9 \xF0\x9F\x93\x85", ""}},
      {"not JSON", "{options", std::nullopt},
      {"not an object", R"(["title"])", std::nullopt},
      {"no options", R"({"title":"T"})", std::nullopt},
      {"options not an object", R"({"options":"T"})", std::nullopt},
      {"no title", R"({"options":{"body":"B"}})", std::nullopt},
      {"title not text", R"({"options":{"title":5}})", std::nullopt},
      {"body not text", R"({"options":{"title":"T","body":null}})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto text = notification_text(c.args);
    ASSERT_EQ(text.ok(), c.expected.has_value()) << c.name << (text.ok() ? "" : ": " + text.error());
    // A refusal must also say why. The continue keeps value() from being read on a result that has
    // none.
    if (!c.expected) {
      EXPECT_FALSE(text.error().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(text.value().title, c.expected->title) << c.name;
    EXPECT_EQ(text.value().body, c.expected->body) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::page_commands
