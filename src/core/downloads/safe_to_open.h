#pragma once
// Which saved downloads are opened at once with the desktop's default application, and which are
// only shown in their folder.
//
// Opening a file hands it to whatever application the desktop registered for its type. For an
// installer, a script, a package or a program that application runs or installs it (Wine, a Java
// runtime, a package manager, a shell), so a page could run code on the machine with one download.
// Only document types whose usual applications display the file are opened; everything else,
// unknown types included, is shown in the file manager, where the user decides.

#include <span>
#include <string_view>

namespace tidewell::downloads {

enum class AfterDownload {
  Open,  // a document: opened with the default application for its type
  Show,  // anything that might run: shown in the file manager
};

// One row of the table: a content type ("text/calendar") or a family ("image/*"), and what happens
// to a download of that type.
struct AfterDownloadRule {
  std::string_view type;
  AfterDownload action;
};

// The table itself, first matching row wins; a type that matches no row is shown.
std::span<const AfterDownloadRule> after_download_rules();

// What happens to a single content type (a MIME type, as the desktop's shared MIME database names
// it, compared without letter case or parameters).
AfterDownload after_download(std::string_view content_type);

// What happens to a saved download: opened only when both the type its name says
// (`type_by_name`, e.g. "application/octet-stream" for "setup.bat", whose extension the database
// may not know) and the type the desktop gives the file (`type_of_file`, from its name and, when
// the name does not settle it, its first bytes: the type that picks the application) are
// documents. A script under an unknown extension reads as plain text by its content, and the
// name is what would make it run elsewhere.
AfterDownload after_download(std::string_view type_by_name, std::string_view type_of_file);

}  // namespace tidewell::downloads
