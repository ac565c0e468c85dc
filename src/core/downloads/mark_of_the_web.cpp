#include "downloads/mark_of_the_web.h"

#include <optional>

#include "url/url.h"

namespace tidewell::downloads {
namespace {

// `text` as it may stand in the mark, or nothing.
std::optional<std::string> web_url(std::string_view text) {
  const auto parsed = url::Url::parse(text);
  if (!parsed) return std::nullopt;
  const url::Url& url = parsed.value();
  if (url.scheme() != "http" && url.scheme() != "https") return std::nullopt;
  std::string href = url.href();
  if (!url.has_credentials()) return href;
  // "scheme://" + "user[:password]@" + the rest: the user information is cut out whole.
  const std::size_t start = url.scheme().size() + 3;
  const std::size_t at = href.find('@', start);
  if (at == std::string::npos) return std::nullopt;
  href.erase(start, at + 1 - start);
  return href;
}

}  // namespace

std::string zone_identifier_text(std::string_view download_url, std::string_view page_url) {
  std::string text = "[ZoneTransfer]\r\nZoneId=3\r\n";
  if (const auto page = web_url(page_url)) text.append("ReferrerUrl=").append(*page).append("\r\n");
  if (const auto download = web_url(download_url)) text.append("HostUrl=").append(*download).append("\r\n");
  return text;
}

}  // namespace tidewell::downloads
