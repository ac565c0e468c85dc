#pragma once
// The page the window shows when a service page cannot be shown: the product name, the reason in
// plain words and a "Try again" link to the page that failed. It is shown under an address of its
// own scheme, so nothing that decides by address (the navigation policy, the page command access
// policy) can take it for a service page, and it runs no script of its own.

#include <string>
#include <string_view>

namespace tidewell::recovery {

inline constexpr std::string_view kErrorPageScheme = "tidewell-error";
inline constexpr std::string_view kErrorPageAddress = "tidewell-error://page/";

// True for any URL text of the error page's scheme (case as the URL parser would fold it).
bool is_error_page_address(std::string_view url_text);

// The whole document. `retry_url` must be a service page's URL; it is escaped for the attribute.
std::string error_page_html(std::string_view product_name, std::string_view reason, std::string_view retry_url,
                            bool retrying);

}  // namespace tidewell::recovery
