/*
 * Follows dropped data from its MIME type to a verdict: drop_format picks the payload's format,
 * links_in extracts the links in that format, and refused_drop_link names a link that must not be
 * dropped. Each stage is tested alone with literal inputs, so a failing row points at one stage,
 * and no state passes between the tests.
 */
#include "navigation/dropped_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::navigation {
namespace {

using namespace std::string_literals;

TEST(DroppedLinks, Formats) {
  EXPECT_EQ(drop_format("text/uri-list"), DropFormat::UriList);
  EXPECT_EQ(drop_format("_NETSCAPE_URL"), DropFormat::NetscapeUrl);
  EXPECT_EQ(drop_format("text/x-moz-url"), DropFormat::MozUrl);
  EXPECT_EQ(drop_format("text/plain"), DropFormat::PlainText);
  EXPECT_EQ(drop_format("text/plain;charset=utf-8"), DropFormat::PlainText);
  EXPECT_EQ(drop_format("text/html"), std::nullopt);
  EXPECT_EQ(drop_format("application/x-color"), std::nullopt);
  // Ties the two functions together: a type added to link_mime_types() that drop_format does not
  // know fails here, with the type printed.
  for (const std::string_view type : link_mime_types()) EXPECT_TRUE(drop_format(type)) << type;
}

TEST(DroppedLinks, LinksInEachFormat) {
  struct Case {
    std::string name;
    DropFormat format;
    std::string data;
    std::vector<std::string> expected;
  };
  // The UTF-16 rows need the s suffix: a plain literal converted to std::string would end at its
  // first NUL, right after "h". Low bytes come first, so "js:" takes six bytes after the two-byte
  // mark. Extraction does not judge schemes: javascript:x() comes out as it went in, and plain
  // text keeps its leading space.
  const Case cases[] = {
      {"a uri list, CRLF, with a comment",
       DropFormat::UriList,
       "# from the browser\r\nhttps://a.test/x\r\nfile:///tmp/f.ics\r\n",
       {"https://a.test/x", "file:///tmp/f.ics"}},
      {"a uri list, LF, no final line end",
       DropFormat::UriList,
       "https://a.test/\njavascript:x()",
       {"https://a.test/", "javascript:x()"}},
      {"an empty uri list", DropFormat::UriList, "", {}},
      {"a Netscape URL with its title", DropFormat::NetscapeUrl, "https://a.test/x\nThe title", {"https://a.test/x"}},
      {"a Mozilla URL in UTF-16",
       DropFormat::MozUrl,
       "h\0t\0t\0p\0s\0:\0/\0/\0a\0.\0t\0e\0s\0t\0\n\0T\0"s,
       {"https://a.test"}},
      {"a Mozilla URL in UTF-16 with its mark", DropFormat::MozUrl, "\xFF\xFEj\0s\0:\0"s, {"js:"}},
      {"a Mozilla URL in UTF-8", DropFormat::MozUrl, "javascript:x()\ntitle", {"javascript:x()"}},
      {"plain text that is a URL", DropFormat::PlainText, " javascript:x()", {" javascript:x()"}},
      {"plain text that is no URL", DropFormat::PlainText, "lunch with Ada", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(links_in(c.format, c.data), c.expected) << c.name;
}

TEST(DroppedLinks, RefusedLinks) {
  struct Case {
    std::string name;
    std::vector<std::string> links;
    std::optional<std::string> refused;
  };
  // Spaces, controls and a line break do not hide the scheme, because URL parsers skip them too;
  // the link still comes back in its original spelling. A scheme that is merely unknown, such as
  // "note:", is not refused.
  const Case cases[] = {
      {"web links", {"https://a.test/x", "http://b.test/"}, std::nullopt},
      {"a file and mail", {"file:///tmp/a.ics", "mailto:ada@example.com"}, std::nullopt},
      {"text that reads as a scheme", {"note: buy milk"}, std::nullopt},
      {"javascript", {"javascript:alert(1)"}, "javascript:alert(1)"},
      {"in upper case", {"JavaScript:alert(1)"}, "JavaScript:alert(1)"},
      {"behind spaces and controls", {"\x01 \t javascript:alert(1)"}, "\x01 \t javascript:alert(1)"},
      {"with a line break inside the scheme", {"java\nscript:alert(1)"}, "java\nscript:alert(1)"},
      {"one of several", {"https://a.test/", "javascript:void 0"}, "javascript:void 0"},
      {"no links", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(refused_drop_link(c.links), c.refused) << c.name;
}

}  // namespace
}  // namespace tidewell::navigation
