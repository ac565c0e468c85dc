/*
 * Decides by scheme and origin which downloads are accepted and which may open unasked; a URL that
 * does not parse fails both checks.
 */
#include "downloads/download_source.h"

#include "url/url.h"

namespace tidewell::downloads {
namespace {

bool on_origin(std::string_view text, std::string_view origin) {
  const auto parsed = url::Url::parse(text);
  return parsed && parsed.value().origin() == origin;
}

}  // namespace

bool is_download_from_service(std::string_view download_url, std::string_view page_url,
                              std::string_view service_origin) {
  if (!on_origin(page_url, service_origin)) return false;
  const auto parsed = url::Url::parse(download_url);
  if (!parsed) return false;
  const url::Url& url = parsed.value();
  // By the URL standard a data: URL has an opaque origin that could not match the service's, so
  // the page's origin, checked above, decides alone.
  if (url.scheme() == "data") return true;
  if (url.scheme() != "https" && url.scheme() != "blob") return false;
  return url.origin() == service_origin;
}

bool may_open_unasked(std::string_view download_url) {
  const auto parsed = url::Url::parse(download_url);
  return parsed && parsed.value().scheme() != "data";
}

}  // namespace tidewell::downloads
