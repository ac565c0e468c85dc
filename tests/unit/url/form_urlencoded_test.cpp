// The form serialiser, and parser cases the WPT vectors do not cover.

#include <gtest/gtest.h>

#include "url/form_urlencoded.h"

namespace tidewell::url {
namespace {

struct SerializeCase {
  const char* name;
  // A list of pairs, not a map: order counts, and names may be empty or repeated.
  QueryPairs pairs;
  const char* expected;
};

TEST(FormUrlencodedSerialize, Table) {
  const SerializeCase cases[] = {
      {"space is plus", {{"a b", "c d"}}, "a+b=c+d"},
      {"letters, digits and *-._ kept", {{"Az09*-._", "x"}}, "Az09*-._=x"},
      {"other ASCII escaped in upper case", {{"~!'()+&=%/?#", ""}}, "%7E%21%27%28%29%2B%26%3D%25%2F%3F%23="},
      {"UTF-8 bytes escaped", {{"é", "€"}}, "%C3%A9=%E2%82%AC"},
      {"invalid UTF-8 written as U+FFFD", {{"\xff", "a\xc3"}}, "%EF%BF%BD=a%EF%BF%BD"},
      {"empty name and value", {{"", ""}}, "="},
      {"pairs joined by ampersand", {{"a", "1"}, {"", ""}, {"b", "2"}}, "a=1&=&b=2"},
      {"no pairs", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Escaping works on UTF-8 bytes, not on characters: "é" is C3 A9 and becomes %C3%A9. An
    // invalid byte such as FF is replaced by U+FFFD first, hence %EF%BF%BD.
    EXPECT_EQ(form_urlencoded_serialize(c.pairs), c.expected);
  }
}

struct ParseCase {
  const char* name;
  const char* input;
  // An empty piece between ampersands gives no pair, while a lone "=" gives one pair of two empty
  // strings.
  QueryPairs expected;
};

TEST(FormUrlencodedParse, Table) {
  const ParseCase cases[] = {
      {"split at the first equals sign only", "a=b=c", {{"a", "b=c"}}},
      {"lone equals sign", "=", {{"", ""}}},
      {"empty pieces dropped", "&&a&&", {{"a", ""}}},
      {"escaped plus stays a plus", "a=%2B+", {{"a", "+ "}}},
      {"truncated escapes kept", "a=%4&b=%", {{"a", "%4"}, {"b", "%"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A raw plus must become a space before escapes are decoded: "a=%2B+" then gives "+ ". In the
    // other order both would end as spaces.
    EXPECT_EQ(form_urlencoded_parse(c.input), c.expected);
  }
}

}  // namespace
}  // namespace tidewell::url
