// Which downloads come from the service's own pages.

#include "downloads/download_source.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::downloads {
namespace {

// Scheme, host and port all have to match this origin; the cases below change one of them at a
// time, and a difference in letter case in the host does not count.
constexpr std::string_view kService = "https://app.example";
constexpr std::string_view kPage = "https://app.example/calendar";

TEST(DownloadSource, OnlyTheServicesOwnPagesAndFiles) {
  struct Case {
    std::string name;
    std::string url;
    std::string page;
    bool from_service;
  };
  // Both the URL and the page have to belong to the service. A blob URL carries its origin after
  // the prefix, so it can be compared like an https one. A data URL has no origin, so the page
  // alone decides, which is why the same kind of URL passes on the calendar page and fails on
  // another site. An empty page or a URL that does not parse gives false.
  const Case cases[] = {
      {"an attachment of the service", "https://app.example/files/report", std::string(kPage), true},
      {"the page itself navigating to an attachment", "https://app.example/files/report",
       "https://app.example/files/report", true},
      {"a blob the service made", "blob:https://app.example/6f1c", std::string(kPage), true},
      {"a data URL the service offers", "data:text/calendar;base64,QkVHSU4=", std::string(kPage), true},
      {"the host written in capitals", "https://APP.example/files/report", std::string(kPage), true},
      {"another site's attachment in a frame", "https://widgets.example/files/setup.exe", std::string(kPage), false},
      {"a subdomain", "https://files.app.example/report", std::string(kPage), false},
      {"another port", "https://app.example:8443/files/report", std::string(kPage), false},
      {"plain http of the service", "http://app.example/files/report", std::string(kPage), false},
      {"a blob another site made", "blob:https://widgets.example/6f1c", std::string(kPage), false},
      {"a blob of an opaque origin", "blob:null/6f1c", std::string(kPage), false},
      {"a file URL", "file:///etc/passwd", std::string(kPage), false},
      {"a page that is not the service", "https://app.example/files/report", "https://widgets.example/", false},
      {"a data URL on a page that is not the service", "data:text/plain,x", "https://widgets.example/", false},
      {"the shell's own page", "data:text/plain,x", "tidewell-asset://localhost/index.html", false},
      {"no page yet", "https://app.example/files/report", "", false},
      {"a URL that does not parse", "https://", std::string(kPage), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_download_from_service(c.url, c.page, kService), c.from_service) << c.name;
  }
}

// The answer depends on the URL alone, with no page or service passed in. Schemes ignore letter
// case, so DATA: is held back like data:, and text that does not parse as a URL is held back too.
TEST(DownloadSource, OnlyADataUrlWaitsForAClickToOpen) {
  EXPECT_TRUE(may_open_unasked("https://app.example/files/report"));
  EXPECT_TRUE(may_open_unasked("blob:https://app.example/6f1c"));
  EXPECT_FALSE(may_open_unasked("data:text/calendar;base64,QkVHSU4="));
  EXPECT_FALSE(may_open_unasked("DATA:text/plain,x"));
  EXPECT_FALSE(may_open_unasked("not a URL"));
}

}  // namespace
}  // namespace tidewell::downloads
