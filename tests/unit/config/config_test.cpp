/*
 * Pins the built-in configuration: the application context with its access policy and start page,
 * the addresses derived from the service's origin, and the version parser. The expected values are
 * mostly written out in full, so a deliberate change to one of them has to be made here too.
 */
#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/identity.h"
#include "config/semver.h"

namespace tidewell::config {
namespace {

TEST(Config, ContextCarriesIdentityPolicyAndPage) {
  auto built = build_application_context();
  ASSERT_TRUE(built.ok()) << built.error();
  const ApplicationContext& context = built.value();

  EXPECT_EQ(context.config.product_name, "Tidewell");
  EXPECT_EQ(context.config.identifier, "app.tidewell.desktop");

  // Exactly one command for exactly the main window and the service's own pages.
  EXPECT_EQ(context.access.identifier, "hosted-pages");
  // Whole lists are compared, so an additional window, permission or address fails the test just
  // as a missing one does.
  EXPECT_EQ(context.access.windows, std::vector<std::string>{"main"});
  EXPECT_EQ(context.access.permissions, std::vector<std::string>{"plugin:notification|notify"});
  EXPECT_EQ(context.access.remote_urls, std::vector<std::string>{std::string(kServiceOrigin) + "/*"});

  EXPECT_EQ(context.config.content_security_policy,
            "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; connect-src 'self'");

  auto page = expand_asset(context, "/index.html");
  ASSERT_TRUE(page.ok()) << page.error();
  const std::string& body = page.value().body;
  EXPECT_EQ(page.value().mime_type, "text/html");
  EXPECT_NE(body.find("<html lang=\"en\">"), std::string::npos);
  // The origin comes from the constant, so page text that names a different one fails.
  EXPECT_NE(body.find("Tidewell loads the live app from " + std::string(kServiceOrigin) + "."), std::string::npos);
  // The tag is searched for without its closing bracket, so a script with attributes is found too.
  EXPECT_EQ(body.find("<script"), std::string::npos);
  EXPECT_FALSE(expand_asset(context, "/missing.html").ok());
}

TEST(Config, StartAndStreamUrlsHangOffTheOrigin) {
  EXPECT_EQ(kStartUrl, std::string(kServiceOrigin) + "/calendar");
  EXPECT_EQ(kStreamUrl, std::string(kServiceOrigin) + "/api/v1/notifications/stream");
  // Host and origin are separate constants; this keeps them in step, with https and no port.
  EXPECT_EQ(std::string("https://") + std::string(kServiceHost), kServiceOrigin);
}

TEST(Config, SemanticVersions) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"0.1.126", true},
      {"1.2.3-rc.1+build.5", true},
      {"01.2.3", false},
      {"1.2", false},
      {"1.2.3.4", false},
      {"1.2.3-01", false},
      {"1.2.3-", false},
      {"", false},
      {"99999999999999999999.0.0", false},
  };
  // Leading zeros are refused in the core (01.2.3) and in a numeric pre-release part (1.2.3-01).
  // The 20-digit major number is larger than 64 bits can hold, about 1.8e19, and must be refused
  // rather than wrapped.
  for (const auto& c : cases) EXPECT_EQ(parse_semantic_version(c.text).has_value(), c.valid) << c.text;
}

}  // namespace
}  // namespace tidewell::config
