#pragma once
// What a drop onto the window carries as links, and which of them the window refuses. The web
// engine takes a link dropped onto a page that does not handle the drop as an address to load,
// and loads a javascript: address by running it in the page, before any navigation rule is asked.
// Another program decides what it drags (a web page in the browser: "drag this invite onto your
// calendar"), so a drop that carries such an address is refused whole. Every other link the
// engine loads passes the navigation rules as a clicked one does.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::navigation {

// The drop formats that carry links, as programs offer them.
enum class DropFormat {
  UriList,      // text/uri-list: one URI a line, "#" lines are comments (RFC 2483)
  NetscapeUrl,  // _NETSCAPE_URL: the URL, then its title on the next line
  MozUrl,       // text/x-moz-url: the same in UTF-16, as Firefox offers it
  PlainText,    // text/plain: a link when the whole text parses as a URL
};

// The link-carrying format a MIME type names; none for any other.
std::optional<DropFormat> drop_format(std::string_view mime_type);

// The mime types to read from a drop, one per format (text/plain in UTF-8).
const std::vector<std::string_view>& link_mime_types();

// The links in `data`, read from a drop in `format`.
std::vector<std::string> links_in(DropFormat format, std::string_view data);

// The first of `links` that the window refuses to be given: a javascript: address, in any case
// and with the leading spaces and controls URL parsers drop, as the engine reads it.
std::optional<std::string> refused_drop_link(const std::vector<std::string>& links);

// More than any list of links a person drags; a drop whose link data is larger is refused.
inline constexpr std::size_t kMaxDropLinkBytes = std::size_t{256} * 1024;

}  // namespace tidewell::navigation
