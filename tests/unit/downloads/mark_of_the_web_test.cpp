// The mark of the web's text: the ini form Windows reads, and what of the URLs may go into it.

#include "downloads/mark_of_the_web.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::downloads {
namespace {

constexpr std::string_view kHead = "[ZoneTransfer]\r\nZoneId=3\r\n";

TEST(MarkOfTheWeb, TheZoneAndTheWebURLsThatMayStandOnALine) {
  struct Case {
    std::string name;
    std::string download;
    std::string page;
    std::string lines;  // after the head
  };
  const Case cases[] = {
      {"an attachment of the service", "https://app.example/files/report.pdf?v=2", "https://app.example/calendar",
       "ReferrerUrl=https://app.example/calendar\r\nHostUrl=https://app.example/files/report.pdf?v=2\r\n"},
      {"plain http", "http://app.example/a", "http://app.example/",
       "ReferrerUrl=http://app.example/\r\n"
       "HostUrl=http://app.example/a\r\n"},
      {"as serialised: host lower-cased, default port dropped", "https://APP.example:443/a", "https://app.example",
       "ReferrerUrl=https://app.example/\r\nHostUrl=https://app.example/a\r\n"},
      {"CR and LF in the text are not in the URL", "https://app.example/a\r\n[Other]\r\nZoneId=0",
       "https://app.example/\n",
       "ReferrerUrl=https://app.example/\r\nHostUrl=https://app.example/a[Other]ZoneId=0\r\n"},
      {"other controls are percent-encoded", std::string("https://app.example/a\x01\x7f b"), "https://app.example/",
       "ReferrerUrl=https://app.example/\r\nHostUrl=https://app.example/a%01%7F%20b\r\n"},
      {"user name and password never land on disk", "https://ada:secret@app.example/a",
       "https://ada@app.example/calendar#week",
       "ReferrerUrl=https://app.example/calendar#week\r\nHostUrl=https://app.example/a\r\n"},
      {"an encoded @ in the user name", "https://a%40b:c@app.example/a", "https://app.example/",
       "ReferrerUrl=https://app.example/\r\nHostUrl=https://app.example/a\r\n"},
      {"a blob: download has the page only", "blob:https://app.example/6f1c", "https://app.example/calendar",
       "ReferrerUrl=https://app.example/calendar\r\n"},
      {"a data: download has the page only", "data:text/calendar;base64,QkVHSU4=", "https://app.example/calendar",
       "ReferrerUrl=https://app.example/calendar\r\n"},
      {"no page", "https://app.example/a", "", "HostUrl=https://app.example/a\r\n"},
      {"neither parses", "not a url", "::", ""},
      {"other schemes", "file:///C:/Windows/notepad.exe", "about:blank", ""},
      {"ftp is no web URL here", "ftp://files.example/a", "javascript:alert(1)", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zone_identifier_text(c.download, c.page), std::string(kHead) + c.lines);
  }
}

// Whatever the input, the text is lines of key=value under the one section, each ended by CRLF,
// with one zone.
TEST(MarkOfTheWeb, EveryLineIsWholeAndTheSectionIsTheOnlyOne) {
  const std::string inputs[] = {"https://app.example/\r[ZoneTransfer]", "https://app.example/\n\nZoneId=0",
                                "https://app.example/%0d%0aZoneId=0", std::string("https://app.example/\0x", 22)};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const std::string text = zone_identifier_text(input, input);
    ASSERT_EQ(text.substr(0, kHead.size()), kHead);
    std::size_t sections = 0;
    std::size_t zones = 0;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "a line without its CRLF";
      const std::string line = text.substr(start, end - start);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      for (const char ch : line) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << line;
      if (line.front() == '[') ++sections;
      if (line.starts_with("ZoneId=")) ++zones;
      start = end + 2;
    }
    EXPECT_EQ(sections, 1u);
    EXPECT_EQ(zones, 1u);
  }
}

}  // namespace
}  // namespace tidewell::downloads
