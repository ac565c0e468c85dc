/*
 * Checks the built-in error page from three sides: its address, its HTML and its countdown. The
 * address must be recognised as the error page's while page commands and the navigation policy
 * refuse it. The HTML is searched for fragments, so styling can change freely but escaping and the
 * absence of scripts cannot. The countdown's text, its script and the length of its steps are
 * tested separately, and the text has to agree with the steps.
 */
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
  // The match needs the whole scheme up to the colon: "tidewell-errors:" shares the first letters
  // and must still fail, while "tidewell-error:" with nothing after it passes.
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
  // The constant must already be in the form the parser writes; otherwise an address that went
  // through the parser would differ from it as text.
  EXPECT_EQ(parsed->href(), kErrorPageAddress);
  // Neither the page command bridge nor the navigation policy takes it for a page of the service.
  EXPECT_FALSE(is_service_page(*parsed));
  // The application's own access rules are used, not rules made for the test, so a later rule that
  // let the error page send notifications would fail here.
  const auto context = config::build_application_context();
  ASSERT_TRUE(context.ok());
  EXPECT_FALSE(page_commands::is_command_allowed(context.value().access, "plugin:notification|notify",
                                                 page_commands::CommandOrigin{"main", &*parsed}));
  // The same command asked for with addresses as text instead of a parsed Url; both ways in must
  // refuse it.
  EXPECT_FALSE(page_commands::is_command_allowed_from(
      context.value().access, "plugin:notification|notify",
      page_commands::CommandSender{"main", kErrorPageAddress, true, kErrorPageAddress}));
  EXPECT_FALSE(navigation::decide_navigation(*parsed).allow);
}

TEST(ErrorPage, TextAndLinkAreEscapedAndNoScriptRuns) {
  using namespace std::chrono_literals;
  const std::string html = error_page_html({"Can't reach <Tidewell>", "Can't <reach> \"it\" & more",
                                            "Connection <refused>", "https://h/x?a=1&b=\"2\"'<", 8s});
  EXPECT_NE(html.find("<title>Can&#39;t reach &lt;Tidewell&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("<h1>Can&#39;t reach &lt;Tidewell&gt;</h1>"), std::string::npos);
  EXPECT_NE(html.find("<p>Can&#39;t &lt;reach&gt; &quot;it&quot; &amp; more</p>"), std::string::npos);
  EXPECT_NE(html.find("href=\"https://h/x?a=1&amp;b=&quot;2&quot;&#39;&lt;\""), std::string::npos);
  EXPECT_NE(html.find(">Try again</a>"), std::string::npos);
  EXPECT_NE(html.find("id=\"countdown\" role=\"timer\">Trying again in 8 s</p>"), std::string::npos);
  EXPECT_NE(html.find("<details><summary>Details</summary><p>Connection &lt;refused&gt;</p></details>"),
            std::string::npos);
  EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(html.find("prefers-color-scheme:dark"), std::string::npos);
  // The page carries no script of its own, so its countdown has to be moved on from outside, with
  // what countdown_script returns.
  EXPECT_EQ(html.find("<script"), std::string::npos);

  // Empty details and a missing retry time must leave their elements out altogether, not leave
  // them empty.
  const std::string quiet = error_page_html({"Tidewell stopped working", "r", "", "https://h/", std::nullopt});
  EXPECT_EQ(quiet.find("countdown"), std::string::npos);
  EXPECT_EQ(quiet.find("<details>"), std::string::npos);
}

TEST(ErrorPage, Countdown) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::chrono::seconds remaining;
    const char* text;
  } cases[] = {
      {"the longest wait", 30s, "Trying again in 30 s"},
      {"a few seconds", 8s, "Trying again in 8 s"},
      {"the last second", 1s, "Trying again in 1 s"},
      {"due", 0s, "Trying again now"},
      {"overdue", -3s, "Trying again now"},
  };
  for (const auto& c : cases) EXPECT_EQ(countdown_text(c.remaining), c.text) << c.name;
}

TEST(ErrorPage, CountdownScriptWritesTheTextOnlyWhereAsked) {
  using namespace std::chrono_literals;
  const std::string anywhere = countdown_script(8s);
  EXPECT_NE(anywhere.find(R"(getElementById("countdown"))"), std::string::npos) << anywhere;
  EXPECT_NE(anywhere.find(R"(("Trying again in 8 s"))"), std::string::npos) << anywhere;
  EXPECT_EQ(anywhere.find("location"), std::string::npos) << anywhere;

  // With a second argument the script also checks the page's protocol, so that it leaves an
  // element with the same id on another page alone. The colon belongs to the argument because
  // location.protocol includes it.
  const std::string own_page = countdown_script(0s, "tidewell-error:");
  EXPECT_NE(own_page.find(R"(if (countdown && location.protocol === "tidewell-error:"))"), std::string::npos)
      << own_page;
  EXPECT_NE(own_page.find(R"(("Trying again now"))"), std::string::npos) << own_page;
}

TEST(ErrorPage, CountdownStepsWhenTheSecondsLeftChange) {
  using namespace std::chrono_literals;
  // The text rounds up to whole seconds, so a step lasts until the next whole second: 4700 ms
  // shows 5 s, and 700 ms later 4000 ms shows 4 s. At 2001 ms it shows 3 s for 1 ms more.
  const struct {
    const char* name;
    std::chrono::milliseconds remaining;
    std::chrono::milliseconds step;
  } cases[] = {
      {"a new wait", 30s, 1s},
      {"a whole second left", 2s, 1s},
      {"part of the last second", 130ms, 130ms},
      {"part of a second", 4700ms, 700ms},
      {"a moment past a second", 2001ms, 1ms},
      {"due", 0ms, 0ms},
      {"overdue", -20ms, 0ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(countdown_step(c.remaining), c.step) << c.name;
    // After the step the text shows one second less (or "now").
    if (c.step > 0ms) {
      // Steps of zero are left out, since the text already says "now" and has nothing further to
      // change to.
      EXPECT_EQ(std::chrono::ceil<std::chrono::seconds>(c.remaining - c.step),
                std::chrono::ceil<std::chrono::seconds>(c.remaining) - 1s)
          << c.name;
    }
  }
}

}  // namespace
}  // namespace tidewell::recovery
