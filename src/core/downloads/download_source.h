#pragma once
// Which downloads the window accepts: only those the service's own pages start.
//
// A page of another site, or a frame of another site inside the service's page (an embedded
// widget, an advertisement), must not be able to drop files into the user's Downloads folder,
// let alone have them opened.

#include <string_view>

namespace tidewell::downloads {

// True when a download of `download_url`, started while the window's top-level page is
// `page_url`, comes from the service at `service_origin` ("https://host", as URL origins are
// serialised): the page is on the service's origin, and so is the download's URL. A blob: URL
// carries the origin of the document that made it; a data: URL has no origin of its own, so it is
// judged by the page alone. Anything that does not parse, and every other scheme, is refused.
bool is_download_from_service(std::string_view download_url, std::string_view page_url,
                              std::string_view service_origin);

// True when a saved download of `download_url` may be opened without a click of the user. A data:
// URL names no origin and the web engine does not say which frame offered it, so a frame of
// another site inside the service's page could have: such a download is saved and shown, and
// opened only from its notification.
bool may_open_unasked(std::string_view download_url);

}  // namespace tidewell::downloads
