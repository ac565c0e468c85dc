#include <gtest/gtest.h>

#include <string>

#include "config/app_context.h"
#include "navigation/navigation_policy.h"
#include "page_commands/access_policy.h"
#include "recovery/error_page.h"
#include "recovery/page_recovery.h"
#include "url/url.h"

namespace tidewell::recovery {
namespace {

TEST(ErrorPage, AddressIsNeverAServicePage) {
  const struct {
    const char* name;
    const char* text;
    bool error_page;
  } cases[] = {
      {"the address itself", "tidewell-error://page/", true},
      {"case and leading space as the parser folds them", "  TIDEWELL-Error://page/?x", true},
      {"scheme alone", "tidewell-error:", true},
      {"a longer scheme", "tidewell-errors://page/", false},
      {"the deep-link scheme", "tidewell://auth?code=1", false},
      {"a service page", "https://tidewell-error/page", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_error_page_address(c.text), c.error_page) << c.name;

  const auto parsed = url::Url::parse(kErrorPageAddress);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->scheme(), kErrorPageScheme);
  EXPECT_EQ(parsed->href(), kErrorPageAddress);
  // Neither the page command bridge nor the navigation policy takes it for a page of the service.
  EXPECT_FALSE(is_service_page(*parsed));
  const auto context = config::build_application_context();
  ASSERT_TRUE(context.ok());
  EXPECT_FALSE(
      is_command_allowed(context.value().access, "plugin:notification|notify", CommandOrigin{"main", &*parsed}));
  EXPECT_FALSE(is_command_allowed_from(context.value().access, "plugin:notification|notify",
                                       CommandSender{"main", kErrorPageAddress, true, kErrorPageAddress}));
  EXPECT_FALSE(decide_navigation(*parsed).allow);
}

TEST(ErrorPage, TextAndLinkAreEscapedAndNoScriptRuns) {
  const std::string html =
      error_page_html("Tidewell", "Can't <reach> \"it\" & more", "https://h/x?a=1&b=\"2\"'<", true);
  EXPECT_NE(html.find("<h1>Tidewell</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p>Can&#39;t &lt;reach&gt; &quot;it&quot; &amp; more</p>"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://h/x?a=1&amp;b=&quot;2&quot;&#39;&lt;\""), std::string::npos);
  EXPECT_NE(html.find(">Try again</a>"), std::string::npos);
  EXPECT_NE(html.find("tries again by itself"), std::string::npos);
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);

  EXPECT_EQ(error_page_html("Tidewell", "r", "https://h/", false).find("tries again by itself"), std::string::npos);
}

}  // namespace
}  // namespace tidewell::recovery
