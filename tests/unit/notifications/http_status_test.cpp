// The status field of "notification stream: not connected".

#include "notifications/http_status.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::notifications {
namespace {

// The comparison is exact: the number, one space, then the phrase.
TEST(HttpStatus, Text) {
  struct Case {
    int status;
    std::string text;
  };
  // A code without a phrase keeps its number and gets a fixed marker, even outside the usual three
  // digits: 0 and 1000 are neither padded nor refused.
  const Case cases[] = {
      {401, "401 Unauthorized"},
      {302, "302 Found"},
      {200, "200 OK"},
      {203, "203 Non-Authoritative Information"},
      {308, "308 Permanent Redirect"},
      {404, "404 Not Found"},
      {418, "418 I'm a teapot"},
      {429, "429 Too Many Requests"},
      {503, "503 Service Unavailable"},
      {511, "511 Network Authentication Required"},
      {306, "306 <unknown status code>"},  // registered only as "(Unused)"
      {299, "299 <unknown status code>"},
      {599, "599 <unknown status code>"},
      {0, "0 <unknown status code>"},
      {1000, "1000 <unknown status code>"},
  };
  // The text begins with the status, so a failure already shows which row it was.
  for (const Case& c : cases) EXPECT_EQ(status_text(c.status), c.text);
}

}  // namespace
}  // namespace tidewell::notifications
