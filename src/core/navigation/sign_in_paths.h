#pragma once
// The desktop sign-in's paths on the service, read as the service reads them.
//
// The URL parser keeps percent-encoded characters as they were written, but the HTTP stack sends
// percent-encoded unreserved characters decoded, so "/auth/desktop/%63laim" reaches the service as
// the claim. A lenient router also takes other spellings for the same path: another case, repeated
// or trailing slashes, dot segments, ";" parameters. Every rule about a sign-in path reads the path
// here, so no spelling reaches the service as a sign-in path that the rule did not see as one.

#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.h"

namespace tidewell::navigation {

enum class SignInPath : std::uint8_t {
  None,            // no sign-in path, however a router reads it
  GoogleSignIn,    // begins with the Google sign-in prefix
  DesktopStart,    // the desktop sign-in start page
  DesktopPrepare,  // the desktop prepare page
  Claim,           // the desktop sign-in claim
};

struct SignInPathReading {
  SignInPath path = SignInPath::None;
  // The path the HTTP stack sends is this sign-in path exactly. False when only a router reading
  // it leniently would take it for one: such a spelling is never the shell's own and is refused.
  bool as_sent = false;
};

// The path as the HTTP stack sends it: every percent-encoded unreserved character (ALPHA, DIGIT,
// "-", ".", "_", "~") decoded; every other escape kept as written.
std::string path_as_sent(std::string_view path);

// Which sign-in path the service host's `path` is, exactly as sent or only to a lenient router.
SignInPathReading read_sign_in_path(std::string_view path);

// The same for `url`: None unless it is https on exactly the service host.
SignInPathReading read_sign_in_path(const url::Url& url);

}  // namespace tidewell::navigation
