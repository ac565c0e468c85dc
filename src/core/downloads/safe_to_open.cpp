#include "downloads/safe_to_open.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tidewell::downloads {
namespace {

using enum AfterDownload;

// Exact types are listed under their canonical names in the shared MIME database, which is what
// the desktop reports; a few aliases that other systems still write follow their canonical form.
// Families are opened only after the rows that carve out their members that are not documents.
constexpr std::array kRules = {
    // Calendar and contact data: for a calendar, the invite is the download that matters.
    AfterDownloadRule{"text/calendar", Open},
    AfterDownloadRule{"application/ics", Open},
    AfterDownloadRule{"text/vcard", Open},
    AfterDownloadRule{"text/x-vcard", Open},
    AfterDownloadRule{"text/directory", Open},
    // Plain text, tables and structured data, opened in an editor or a spreadsheet. Program
    // sources and scripts have types of their own ("application/x-shellscript", "text/x-python")
    // and are not listed.
    AfterDownloadRule{"text/plain", Open},
    AfterDownloadRule{"text/csv", Open},
    AfterDownloadRule{"text/tab-separated-values", Open},
    AfterDownloadRule{"text/markdown", Open},
    AfterDownloadRule{"application/json", Open},
    AfterDownloadRule{"message/rfc822", Open},
    // Documents.
    AfterDownloadRule{"application/pdf", Open},
    AfterDownloadRule{"application/rtf", Open},
    AfterDownloadRule{"application/epub+zip", Open},
    AfterDownloadRule{"application/vnd.oasis.opendocument.text", Open},
    AfterDownloadRule{"application/vnd.oasis.opendocument.spreadsheet", Open},
    AfterDownloadRule{"application/vnd.oasis.opendocument.presentation", Open},
    AfterDownloadRule{"application/vnd.oasis.opendocument.graphics", Open},
    AfterDownloadRule{"application/msword", Open},
    AfterDownloadRule{"application/vnd.ms-excel", Open},
    AfterDownloadRule{"application/vnd.ms-powerpoint", Open},
    AfterDownloadRule{"application/vnd.openxmlformats-officedocument.wordprocessingml.document", Open},
    AfterDownloadRule{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", Open},
    AfterDownloadRule{"application/vnd.openxmlformats-officedocument.presentationml.presentation", Open},
    // Archives that only hold files; an archive that is a program (".jar", ".apk") or a package
    // (".deb", ".rpm") has a type of its own and is shown.
    AfterDownloadRule{"application/zip", Open},
    AfterDownloadRule{"application/gzip", Open},
    AfterDownloadRule{"application/x-tar", Open},
    AfterDownloadRule{"application/x-compressed-tar", Open},
    AfterDownloadRule{"application/x-bzip2-compressed-tar", Open},
    AfterDownloadRule{"application/x-xz-compressed-tar", Open},
    AfterDownloadRule{"application/x-zstd-compressed-tar", Open},
    AfterDownloadRule{"application/x-bzip2", Open},
    AfterDownloadRule{"application/x-xz", Open},
    AfterDownloadRule{"application/zstd", Open},
    AfterDownloadRule{"application/x-7z-compressed", Open},
    AfterDownloadRule{"application/vnd.rar", Open},
    // Pictures, sound and video. An SVG picture is a document that may hold scripts, and its
    // default application is often a web browser, which runs them with access to local files.
    AfterDownloadRule{"image/svg+xml", Show},
    AfterDownloadRule{"image/svg+xml-compressed", Show},
    // Encapsulated PostScript is a program, run by an interpreter to draw the picture.
    AfterDownloadRule{"image/x-eps", Show},
    AfterDownloadRule{"image/x-bzeps", Show},
    AfterDownloadRule{"image/x-gzeps", Show},
    AfterDownloadRule{"image/*", Open},
    AfterDownloadRule{"audio/*", Open},
    AfterDownloadRule{"video/*", Open},
};

std::string normalised(std::string_view content_type) {
  const std::string_view bare = content_type.substr(0, content_type.find(';'));
  std::string out;
  for (const char c : bare) {
    if (c == ' ' || c == '\t') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool matches(std::string_view rule, std::string_view type) {
  if (rule.ends_with("/*")) {
    const std::string_view family = rule.substr(0, rule.size() - 1);  // "image/"
    return type.size() > family.size() && type.starts_with(family);
  }
  return rule == type;
}

}  // namespace

std::span<const AfterDownloadRule> after_download_rules() { return kRules; }

AfterDownload after_download(std::string_view content_type) {
  const std::string type = normalised(content_type);
  const auto rule =
      std::find_if(kRules.begin(), kRules.end(), [&type](const AfterDownloadRule& r) { return matches(r.type, type); });
  return rule == kRules.end() ? Show : rule->action;
}

AfterDownload after_download(std::string_view type_by_name, std::string_view type_of_file) {
  return after_download(type_by_name) == Open && after_download(type_of_file) == Open ? Open : Show;
}

}  // namespace tidewell::downloads
