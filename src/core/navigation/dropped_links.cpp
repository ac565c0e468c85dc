#include "navigation/dropped_links.h"

#include <cstdint>

#include "text/utf8.h"
#include "text/utf8_decoder.h"
#include "url/url.h"

namespace tidewell::navigation {
namespace {

std::string_view first_line(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

// text/x-moz-url is UTF-16 in the byte order of the program that offers it (little-endian on the
// machines that run the shell), with a byte-order mark at times; a program that offers it in
// UTF-8 instead is read as such.
std::string moz_url_text(std::string_view data) {
  const bool bom = data.size() >= 2 && data[0] == '\xFF' && data[1] == '\xFE';
  const bool utf16 = data.size() >= 2 && data.size() % 2 == 0 && (bom || data[1] == '\0');
  if (!utf16) return text::replace_invalid_utf8(data);
  std::u16string units;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    units.push_back(
        static_cast<char16_t>(static_cast<std::uint8_t>(data[i]) | (static_cast<std::uint8_t>(data[i + 1]) << 8)));
  }
  if (!units.empty() && units.front() == u'\xFEFF') units.erase(0, 1);
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    text::append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::optional<DropFormat> drop_format(std::string_view mime_type) {
  if (mime_type == "text/uri-list") return DropFormat::UriList;
  if (mime_type == "_NETSCAPE_URL") return DropFormat::NetscapeUrl;
  if (mime_type == "text/x-moz-url") return DropFormat::MozUrl;
  if (mime_type == "text/plain" || mime_type == "text/plain;charset=utf-8") return DropFormat::PlainText;
  return std::nullopt;
}

const std::vector<std::string_view>& link_mime_types() {
  static const std::vector<std::string_view> types{"text/uri-list", "_NETSCAPE_URL", "text/x-moz-url",
                                                   "text/plain;charset=utf-8", "text/plain"};
  return types;
}

std::vector<std::string> links_in(DropFormat format, std::string_view data) {
  std::vector<std::string> links;
  switch (format) {
    case DropFormat::UriList:
      while (!data.empty()) {
        const std::size_t end = data.find_first_of("\r\n");
        const std::string_view line = data.substr(0, end);
        if (!line.empty() && line.front() != '#') links.emplace_back(line);
        if (end == std::string_view::npos) break;
        data.remove_prefix(end + 1);
      }
      break;
    case DropFormat::NetscapeUrl:
      if (const std::string_view line = first_line(data); !line.empty()) links.emplace_back(line);
      break;
    case DropFormat::MozUrl: {
      const std::string text = moz_url_text(data);
      if (const std::string_view line = first_line(text); !line.empty()) links.emplace_back(line);
      break;
    }
    case DropFormat::PlainText:
      if (url::Url::parse(data)) links.emplace_back(data);
      break;
  }
  return links;
}

std::optional<std::string> refused_drop_link(const std::vector<std::string>& links) {
  for (const std::string& link : links) {
    const auto parsed = url::Url::parse(link);
    if (parsed && parsed->scheme() == "javascript") return link;
  }
  return std::nullopt;
}

}  // namespace tidewell::navigation
