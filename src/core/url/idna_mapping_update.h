#pragma once
// The UTS #46 mapping changes of Unicode 15.1 and 16.0, for an ICU that predates them.

#include <string>
#include <string_view>

namespace tidewell::url::detail {

// True when UTS #46 maps `cp` differently since Unicode 15.0 (the version ICU 72 implements) and
// this ICU does not know it yet.
bool has_updated_idna_mapping(char32_t cp) noexcept;

// Applies those mappings to valid UTF-8 `domain`: the map step of UTS #46 for these code points,
// done before ICU's own, which then finds their targets valid. Returns `domain` unchanged when
// none occurs or this ICU already has the newer tables.
std::string apply_updated_idna_mappings(std::string_view domain);

}  // namespace tidewell::url::detail
