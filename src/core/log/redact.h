#pragma once
// Secrets in lines that libraries write into our log. GLib, GIO's proxy resolvers and WebKit log
// what they work with, and at debug level that includes proxy URLs with their password and request
// headers; the log is what users paste into bug reports, so no such line reaches it as written.

#include <string>
#include <string_view>

namespace tidewell::log {

// The text that stands where a secret was.
inline constexpr std::string_view kRedacted = "<redacted>";

// `line` with the user information of every URL (`scheme://user:password@host` becomes
// `scheme://<redacted>@host`) and the value of every known credential field (`password=...`,
// `"token": "..."`, `Authorization: Basic ...`, ...) replaced by kRedacted. Everything else is
// kept as it is, so a line without secrets comes back unchanged.
std::string redact_secrets(std::string_view line);

}  // namespace tidewell::log
