#pragma once
// Deep links: which opened links are desktop sign-in links, the claim URL they lead to, and the
// forms in which links travel (announcement payloads, the Windows registration).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/form_urlencoded.h"
#include "url/url.h"

namespace tidewell::deep_links {

// The claim URL for a desktop sign-in link (tidewell://auth?code=...): the service origin, the
// claim path and exactly one query pair holding the link's first `code` value. Nothing for any
// other link.
std::optional<url::Url> desktop_claim_url(const url::Url& link);

// An announcement's payload: a JSON array of URL strings. Nothing when the text is not such an
// array or any element is not a valid URL: one bad element drops the whole announcement.
std::optional<std::vector<url::Url>> parse_deep_link_payload(std::string_view payload);

// True when `payload` has the shape of an announcement, a JSON array of strings, whether or not
// the strings are valid URLs (that is decided when the announcement is handled).
bool is_string_array_payload(std::string_view payload);

// The payload that announces these links.
std::string deep_link_payload(const std::vector<std::string>& links);

// The most bytes of an announcement that one shell takes from another, on either side of the
// hand-over: a JSON array of a few links. A sign-in link is well under a kilobyte; a longer one is
// not the service's.
inline constexpr std::size_t kMaxAnnouncementBytes = 8192;

// The link a launch carries: exactly one argument after the program, parsing as a URL of the
// given scheme. Nothing for a plain launch.
std::optional<url::Url> launch_link(const std::vector<std::string>& arguments, std::string_view scheme);

// Why the link a launch carries is not taken, when it is not: a single argument that names the
// scheme but does not parse, or whose announcement is longer than kMaxAnnouncementBytes. Such a
// launch is a plain launch that warns.
std::optional<std::string> launch_link_refusal(const std::vector<std::string>& arguments, std::string_view scheme);

// What a launch's command line carries for the first of `schemes` it names: the link to take
// (its href), or why its link is refused; neither for a plain launch.
struct LaunchArgument {
  std::optional<std::string> link;
  std::optional<std::string> refused;
};
LaunchArgument read_launch_argument(const std::vector<std::string>& arguments, const std::vector<std::string>& schemes);

// One value the Windows backend writes under the current user's class registrations.
struct RegistryValue {
  std::string key;   // below HKEY_CURRENT_USER
  std::string name;  // empty for the key's default value
  std::string data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// What registering `scheme` for the executable at `executable_path` writes on Windows.
std::vector<RegistryValue> windows_scheme_registration(std::string_view scheme, std::string_view identifier,
                                                       std::string_view executable_path);

// The Exec line of the Linux desktop entry that opens links with the executable: the path quoted as
// the desktop entry format requires, then %u for the link.
std::string desktop_entry_exec(std::string_view executable_path);

}  // namespace tidewell::deep_links
