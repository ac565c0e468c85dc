#pragma once
// HTTP status codes as the log shows them: "401 Unauthorized".

#include <optional>
#include <string>
#include <string_view>

namespace tidewell::notifications {

// The reason phrase of a code in the IANA HTTP Status Code Registry (RFC 9110 wording), or absent
// for a code that has none (unassigned, or listed only as "(Unused)").
std::optional<std::string_view> reason_phrase(int status) noexcept;

// The number, a space and the reason phrase; "<unknown status code>" stands in for a missing
// phrase.
std::string status_text(int status);

}  // namespace tidewell::notifications
