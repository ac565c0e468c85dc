/*
 * Compares the toast XML and the registry values for the toast's sender with literal expectations.
 * In the text cases raw strings go through toast_xml, while document wraps the expected strings,
 * already escaped, in the same markup, so a change to the markup, the filtering, the cut or the
 * escaping shows up as a string mismatch. The launch argument and the sender's registration have
 * tests of their own.
 */
#include <gtest/gtest.h>

#include <string>

#include "notifications/toasts.h"

namespace tidewell::notifications {
namespace {

// Inserts its arguments as they are, so callers must pass text that is already escaped. The launch
// ID is fixed at 7 and has to match the toast_launch_argument(7) in the loop below.
std::string document(const std::string& title, const std::string& body) {
  return "<toast launch=\"tidewell-notification:7\"><visual><binding template=\"ToastGeneric\"><text>" + title +
         "</text><text>" + body + "</text></binding></visual></toast>";
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ToastXml, MakesEachTextFitForXml) {
  struct Case {
    const char* name;
    std::string title;
    std::string body;
    std::string expected_title;
    std::string expected_body;
  };
  // The UTF-8 bytes of U+2026. It is added after the cut, so a shortened text is one code point
  // longer than its limit.
  const std::string ellipsis = "\xE2\x80\xA6";
  // The expectations fix an order of work: filter, then count, then escape. A body of "b\x02"
  // repeated up to the limit has twice that many characters, yet stays whole because the controls
  // go first; one "&" too many leaves exactly the limit of "&amp;" plus the ellipsis. The explicit
  // length 5 keeps the NUL inside the string, which a plain literal would end at. The cut-off
  // sequence E2 82 gives one U+FFFD, but the surrogate ED A0 80 gives three, one per byte.
  const Case cases[] = {
      {"plain texts", "Stand-up", "At 09:30 in the harbour room", "Stand-up", "At 09:30 in the harbour room"},
      {"empty body", "Reminder", "", "Reminder", ""},
      {"both empty", "", "", "", ""},
      {"the five XML specials", "R&D <team>", R"("quoted" and 'single')", "R&amp;D &lt;team&gt;",
       "&quot;quoted&quot; and &apos;single&apos;"},
      {"markup stays text", "<b>bold</b>", "</text><text>injected", "&lt;b&gt;bold&lt;/b&gt;",
       "&lt;/text&gt;&lt;text&gt;injected"},
      {"an entity stays visible as typed", "&amp;", "&#x41;", "&amp;amp;", "&amp;#x41;"},
      {"non-ASCII kept", "caf\xC3\xA9", "\xF0\x9F\x93\x85 tides", "caf\xC3\xA9", "\xF0\x9F\x93\x85 tides"},
      {"tab, line feed and carriage return kept", "a\tb", "one\ntwo\r\nthree", "a\tb", "one\ntwo\r\nthree"},
      {"C0 controls removed", std::string("a\0b\x01\x08", 5),
       "c\x0B\x0C\x1F"
       "d",
       "ab", "cd"},
      {"U+FFFE and U+FFFF removed, U+FFFD kept", "x\xEF\xBF\xBEy\xEF\xBF\xBFz", "\xEF\xBF\xBD", "xyz", "\xEF\xBF\xBD"},
      {"C1 controls and DEL are XML 1.0 characters", "\x7F", "\xC2\x85", "\x7F", "\xC2\x85"},
      {"invalid UTF-8 replaced", "bad \xFF byte", "cut \xE2\x82", "bad \xEF\xBF\xBD byte", "cut \xEF\xBF\xBD"},
      {"an encoded surrogate is invalid UTF-8", "\xED\xA0\x80", "", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},
      {"texts at the limits kept whole", repeated("t", kMaxToastTitleCodePoints),
       repeated("b", kMaxToastBodyCodePoints), repeated("t", kMaxToastTitleCodePoints),
       repeated("b", kMaxToastBodyCodePoints)},
      {"longer texts cut at the limits", repeated("t", kMaxToastTitleCodePoints + 1),
       repeated("b", kMaxToastBodyCodePoints * 10), repeated("t", kMaxToastTitleCodePoints) + ellipsis,
       repeated("b", kMaxToastBodyCodePoints) + ellipsis},
      {"the limit counts code points, not bytes or escapes", repeated("\xC3\xA9", kMaxToastTitleCodePoints + 5),
       repeated("&", kMaxToastBodyCodePoints + 1), repeated("\xC3\xA9", kMaxToastTitleCodePoints) + ellipsis,
       repeated("&amp;", kMaxToastBodyCodePoints) + ellipsis},
      {"removed characters do not count", repeated("\x01", 5000) + "t", repeated("b\x02", kMaxToastBodyCodePoints), "t",
       repeated("b", kMaxToastBodyCodePoints)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toast_xml(c.title, c.body, toast_launch_argument(7)), document(c.expected_title, c.expected_body))
        << c.name;
  }
}

TEST(ToastXml, TheLaunchArgumentNamesTheNotification) {
  EXPECT_EQ(toast_launch_argument(0), "tidewell-notification:0");
  // The largest unsigned 64-bit value; an ID that passed through a signed type on the way would
  // come out as -1.
  EXPECT_EQ(toast_launch_argument(18446744073709551615ULL), "tidewell-notification:18446744073709551615");
  EXPECT_NE(toast_xml("a", "b", toast_launch_argument(1)), toast_xml("a", "b", toast_launch_argument(2)));
  // Written into a quoted attribute, so it is escaped like the texts.
  EXPECT_EQ(toast_xml("", "", "a\"b<"),
            "<toast launch=\"a&quot;b&lt;\"><visual><binding template=\"ToastGeneric\"><text></text><text></text>"
            "</binding></visual></toast>");
}

TEST(ToastRegistration, NamesTheSenderUnderTheUsersClasses) {
  using deep_links::RegistryValue;
  struct Case {
    const char* name;
    std::string id;
    std::string display_name;
    std::string icon;
    std::vector<RegistryValue> expected;
  };
  const std::string key = "Software\\Classes\\AppUserModelId\\app.tidewell.desktop";
  // The vectors are compared in order, so DisplayName must come before IconUri. The path literal
  // is split after \xAF because the "de" that follows would otherwise be read as more hex digits
  // of the same escape.
  const Case cases[] = {
      {"the shell",
       "app.tidewell.desktop",
       "Tidewell",
       "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tidewell\\tidewell.png",
       {{key, "DisplayName", "Tidewell"},
        {key, "IconUri", "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tidewell\\tidewell.png"}}},
      {"a path with spaces and non-ASCII letters as it stands",
       "app.tidewell.desktop",
       "Tidewell",
       "D:\\Program Files\\T\xC3\xAF"
       "dewell\\tidewell.png",
       {{key, "DisplayName", "Tidewell"},
        {key, "IconUri",
         "D:\\Program Files\\T\xC3\xAF"
         "dewell\\tidewell.png"}}},
      {"another ID gets a key of its own",
       "app.tidewell.desktop.test",
       "Tidewell Test",
       "C:\\t.png",
       {{key + ".test", "DisplayName", "Tidewell Test"}, {key + ".test", "IconUri", "C:\\t.png"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(windows_toast_registration(c.id, c.display_name, c.icon), c.expected) << c.name;
}

}  // namespace
}  // namespace tidewell::notifications
