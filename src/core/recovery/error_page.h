#pragma once
// The page the window shows when a service page cannot be shown: a headline that says what is wrong,
// the reason in plain words, a "Try again" link to the page that failed, when the window tries again
// by itself (a countdown the window keeps up to date), and the error's own text behind a "Details"
// toggle for support. It is shown under an address of its
// own scheme, so nothing that decides by address (the navigation policy, the page command access
// policy) can take it for a service page, and it runs no script of its own.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell::recovery {

inline constexpr std::string_view kErrorPageScheme = "tidewell-error";
inline constexpr std::string_view kErrorPageAddress = "tidewell-error://page/";

// True for any URL text of the error page's scheme (case as the URL parser would fold it).
bool is_error_page_address(std::string_view url_text);

struct ErrorPageContent {
  std::string_view headline;
  std::string_view reason;
  std::string_view details;                      // the error's own text; empty: no Details toggle
  std::string_view retry_url;                    // a service page's URL; escaped for the attribute
  std::optional<std::chrono::seconds> retry_in;  // when the window tries again by itself; none: never
};

// The whole document. Its countdown is the element with the id kCountdownId.
std::string error_page_html(const ErrorPageContent& content);

inline constexpr std::string_view kCountdownId = "countdown";

// The countdown's text with `remaining` until the next attempt: "Trying again in 8 s", and "Trying
// again now" once it is due.
std::string countdown_text(std::chrono::seconds remaining);

// The script that sets the countdown of a shown error page to countdown_text(remaining). With a
// `page_protocol` ("tidewell-error:") it writes only into a document of that protocol, for a view
// whose error page has an address of its own; without one, into whichever document is shown.
std::string countdown_script(std::chrono::seconds remaining, std::string_view page_protocol = {});

// How long the countdown's text stays as it is with `remaining` until the attempt: until the whole
// seconds left change, so that each number shows for a second, the last one too. Zero once it is
// due: the text stays at "now" until the attempt's outcome replaces the page.
std::chrono::milliseconds countdown_step(std::chrono::milliseconds remaining);

}  // namespace tidewell::recovery
