#pragma once
// Domain to ASCII (UTS #46 processing with the URL Standard's options), through ICU.

#include <optional>
#include <string>
#include <string_view>

namespace tidewell::url::detail {

// Converts a UTF-8 domain to its ASCII form ("Bücher.de" -> "xn--bcher-kva.de"). Absent when
// IDNA processing rejects the domain. The caller checks the result for forbidden code points.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace tidewell::url::detail
