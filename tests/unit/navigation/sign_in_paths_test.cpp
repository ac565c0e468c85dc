/*
 * Checks which sign-in path a URL path is read as, and whether its spelling counts as sent. The
 * table drives read_sign_in_path with bare paths, the second test covers the escape decoding of
 * path_as_sent on its own, and the third passes whole URLs, where scheme and host decide as well.
 */
#include "navigation/sign_in_paths.h"

#include <gtest/gtest.h>

#include "config/identity.h"

namespace tidewell::navigation {
namespace {

using P = SignInPath;

struct Case {
  std::string_view path;
  SignInPath reads_as;
  // True when decoding the escapes of unreserved characters is enough to match:
  // "/auth/desktop/%63laim" becomes "/auth/desktop/claim". A trailing slash or another letter case
  // still reads as the claim but gives false, and so do the rows with None.
  bool as_sent;
};

// Every way the service's HTTP stack and a lenient router may read a path as a sign-in path.
TEST(SignInPaths, AsTheServiceReadsThem) {
  const Case cases[] = {
      {"/auth/desktop/claim", P::Claim, true},
      {"/auth/desktop/%63laim", P::Claim, true},
      {"/auth/desktop/cl%61im", P::Claim, true},
      {"/%61uth/desktop/claim", P::Claim, true},
      {"/auth/desktop/%43laim", P::Claim, false},  // "%43" is "C"
      {"/auth/desktop/claim/", P::Claim, false},
      {"//auth/desktop/claim", P::Claim, false},
      {"/auth//desktop/claim", P::Claim, false},
      {"/auth/desktop/claim;x=1", P::Claim, false},
      {"/auth;x/desktop/claim", P::Claim, false},
      {"/AUTH/DESKTOP/CLAIM", P::Claim, false},
      {"/x/..;/auth/desktop/claim", P::Claim, false},
      {"/auth/desktop/./claim", P::Claim, false},
      {"/auth/desktop/claims", P::None, false},
      {"/auth/desktop%2Fclaim", P::None, false},  // an encoded "/" stays encoded
      {"/auth/desktop/claim%20", P::None, false},
      {"/oauth/google", P::GoogleSignIn, true},
      {"/oauth/googlefoo", P::GoogleSignIn, true},
      {"/oauth/google/callback", P::GoogleSignIn, true},
      {"/oauth/%67oogle", P::GoogleSignIn, true},
      {"/oauth/g%6Fogle", P::GoogleSignIn, true},
      {"/OAuth/google", P::GoogleSignIn, false},
      {"/oauth//google", P::GoogleSignIn, false},
      {"/oauth/goog", P::None, false},
      {"/auth/desktop/start", P::DesktopStart, true},
      {"/auth/desktop/%73tart", P::DesktopStart, true},
      {"/auth/desktop/start/", P::DesktopStart, false},
      {"/auth/desktop/Start", P::DesktopStart, false},
      {"/auth/desktop/startx", P::None, false},
      {"/auth/desktop/prepare", P::DesktopPrepare, true},
      {"/auth/desktop/pr%65pare", P::DesktopPrepare, true},
      {"/auth/desktop/prepare/", P::DesktopPrepare, false},
      {"/calendar", P::None, false},
      {"/", P::None, false},
      {"/%", P::None, false},
      {"/auth/desktop/claim%6", P::None, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const SignInPathReading reading = read_sign_in_path(c.path);
    EXPECT_EQ(reading.path, c.reads_as);
    EXPECT_EQ(reading.as_sent, c.as_sent);
  }
}

TEST(SignInPaths, AsSentDecodesOnlyUnreservedCharacters) {
  // Hex digits count in either case, so "%2D" and "%2e" both decode.
  EXPECT_EQ(path_as_sent("/a%2D%2e%5F%7e%41%7a%30"), "/a-._~Az0");
  // An encoded slash, space, percent or question mark stays encoded, since decoding it could
  // change where the path splits or ends; a lone "%" is kept too.
  EXPECT_EQ(path_as_sent("/a%2Fb%20c%25%3F%"), "/a%2Fb%20c%25%3F%");
  EXPECT_EQ(path_as_sent("/%6"), "/%6");
}

TEST(SignInPaths, OnlyOnTheServiceHost) {
  const std::string origin(config::kServiceOrigin);
  EXPECT_EQ(read_sign_in_path(*url::Url::parse(origin + "/auth/desktop/claim")).path, P::Claim);
  EXPECT_EQ(read_sign_in_path(*url::Url::parse("https://elsewhere.test/auth/desktop/claim")).path, P::None);
  // The service's own host over http gives None, so the host alone does not make a sign-in path.
  EXPECT_EQ(
      read_sign_in_path(*url::Url::parse("http://" + std::string(config::kServiceHost) + "/auth/desktop/claim")).path,
      P::None);
}

}  // namespace
}  // namespace tidewell::navigation
