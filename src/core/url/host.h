#pragma once
// The host parser and serialisers: domains, IPv4 and IPv6 addresses, opaque hosts.

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace tidewell::url::detail {

// Parses `input` (the text between the authority's "@" and the port) and appends the serialised
// host to `out`. `is_opaque` is true for non-special schemes, whose hosts are kept as written
// apart from percent-encoding. Returns the error on failure; `out` may then hold partial output.
std::optional<UrlError> parse_host(std::string_view input, bool is_opaque, std::string& out);

// The standard's "ends in a number" check, which sends a domain to the IPv4 parser.
bool ends_in_a_number(std::string_view domain) noexcept;

}  // namespace tidewell::url::detail
