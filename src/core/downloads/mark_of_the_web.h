#pragma once
// The mark of the web: what Windows keeps beside a file that came from the internet (its
// Zone.Identifier stream), which Office reads to open the file in Protected View and SmartScreen
// reads before it lets a program run. Browsers write it on every download; so does the shell.

#include <string>
#include <string_view>

namespace tidewell::downloads {

// The stream's text, in the ini form browsers write it:
//   [ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=<page>\r\nHostUrl=<download>\r\n
// Zone 3 is the Internet zone, whatever the URLs are. A URL goes in only when it parses as an http
// or https URL, as its serialisation without user name or password: the parser has taken out every
// tab, CR and LF and the serialisation percent-encodes other controls, so no URL can end its line
// or start a section of its own, and credentials never land on disk. A data: URL would put the
// whole file into its own mark, and a blob: URL names nothing outside the page that made it: their
// line is left out, as is that of a URL that does not parse or has another scheme.
std::string zone_identifier_text(std::string_view download_url, std::string_view page_url);

}  // namespace tidewell::downloads
