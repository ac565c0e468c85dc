// Spell-checking languages from the user's locale names.

#include "spell_checking/languages.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tidewell::spell_checking {
namespace {

// The encoding and the modifier are dropped before repeats are: "en_US.UTF-8" and "en_US" both
// become "en_US", which is listed once, at its first place. The vectors are compared in order, so
// the user's preferred language has to stay in front.
TEST(SpellCheckingLanguages, FromLocaleNames) {
  struct Case {
    std::string name;
    std::vector<std::string_view> locale_names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a plain UTF-8 locale", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
      {"LANGUAGE lists several", {"de_CH", "de", "fr_FR", "fr", "C"}, {"de_CH", "de", "fr_FR", "fr"}},
      {"a modifier", {"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}},
      {"a numeric region", {"es_419.UTF-8", "es_419", "es"}, {"es_419", "es"}},
      {"three-letter languages", {"fil_PH", "ast"}, {"fil_PH", "ast"}},
      {"the C locale names no language", {"C.UTF-8", "C"}, {}},
      {"nor does POSIX", {"POSIX"}, {}},
      {"nothing", {}, {}},
      {"malformed names are skipped", {"", ".UTF-8", "e", "english", "en_", "en_USA1", "en-US", "../en"}, {}},
      {"repeats once", {"en_GB", "en", "en_GB.UTF-8", "en"}, {"en_GB", "en"}},
  };
  for (const Case& c : cases) {
    // A failure prints both lists, so for the row of malformed names it shows which of them got
    // through as a language.
    EXPECT_EQ(spell_checking_languages(c.locale_names), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::spell_checking
