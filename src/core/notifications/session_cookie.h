#pragma once
// The service cookie header (what the notification stream sends as `Cookie`) and the session value
// found in it, which tells the stream whether the page's sign-in changed while it was connected.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/identity.h"

namespace tidewell::notifications {

// One cookie as the web view's store returns it.
struct Cookie {
  std::string name;
  std::string value;
};

// "name=value" pairs joined by "; ", in the given order, name and value exactly as stored. Absent
// for an empty list, never an empty string: the stream treats absent as "signed out". A cookie with
// empty name and value still contributes "=".
std::optional<std::string> service_cookie_header(std::span<const Cookie> cookies);

// The value of the first `tidewell_session` pair in a cookie header, or absent when there is none.
// Each ';'-separated piece is trimmed of Unicode white space (UTF-8 encoded) as a whole; the name
// and the value are not trimmed separately, so "tidewell_session =x" does not match. The value may
// be empty and may itself contain '='. Any text is accepted.
std::optional<std::string> session_value(std::string_view cookie_header);

// Whether the text can be sent as an HTTP header value: no control character other than tab.
// A cookie value holding CR or LF would otherwise split the request into extra header lines.
bool is_valid_header_value(std::string_view value) noexcept;

}  // namespace tidewell::notifications
