/*
 * Checks that escape_notification_markup turns ampersands and angle brackets into entities and
 * leaves quotes, UTF-8 bytes and NULs alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "notifications/markup.h"

namespace tidewell::notifications {
namespace {

TEST(NotificationMarkup, EscapesWhatAServerWouldReadAsMarkup) {
  struct Case {
    const char* name;
    std::string body;
    std::string expected;
  };
  // Escaping is not idempotent: text that already looks like an entity has its ampersand escaped
  // again. The NUL row passes lengths, 3 and 6, because a plain literal would stop at the NUL.
  const Case cases[] = {
      {"plain text", "Lunch at noon", "Lunch at noon"},
      {"empty", "", ""},
      {"tag", "<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
      {"ampersand", "R&D", "R&amp;D"},
      {"an entity stays visible as typed", "&lt;", "&amp;lt;"},
      {"quotes are plain text in a body", R"("a" 'b')", R"("a" 'b')"},
      {"non-ASCII untouched", "caf\xC3\xA9 <\xF0\x9F\x93\x85>", "caf\xC3\xA9 &lt;\xF0\x9F\x93\x85&gt;"},
      {"embedded NUL kept", std::string("a\0<", 3), std::string("a\0&lt;", 6)},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_notification_markup(c.body), c.expected) << c.name;
}

}  // namespace
}  // namespace tidewell::notifications
