// Which saved downloads are opened and which are only shown, from the content types the desktop's
// shared MIME database gives their names and their bytes.

#include "downloads/safe_to_open.h"
#include "support/decision_printers.h"

#include <gtest/gtest.h>

#include <string>

namespace tidewell::downloads {
namespace {

using enum AfterDownload;

struct Case {
  std::string file;  // what the user downloaded
  std::string by_name;
  std::string of_file;
  AfterDownload expected;
};

TEST(AfterDownload, DocumentsOpenAndWhatMightRunIsShown) {
  const Case cases[] = {
      // Calendar and contact data, the downloads a calendar exists for.
      {"invite.ics", "text/calendar", "text/calendar", Open},
      {"old invite.vcs", "text/calendar", "text/calendar", Open},
      {"contact.vcf", "text/vcard", "text/vcard", Open},
      {"contact.vcf from an older system", "text/x-vcard", "text/x-vcard", Open},
      {"export.csv", "text/csv", "text/csv", Open},
      {"export.tsv", "text/tab-separated-values", "text/tab-separated-values", Open},
      {"events.json", "application/json", "application/json", Open},
      {"notes.txt", "text/plain", "text/plain", Open},
      {"message.eml", "message/rfc822", "message/rfc822", Open},
      {"report.pdf", "application/pdf", "application/pdf", Open},
      {"photo.jpg", "image/jpeg", "image/jpeg", Open},
      {"photo.heic", "image/heif", "image/heif", Open},
      {"voice.mp3", "audio/mpeg", "audio/mpeg", Open},
      {"meeting.mp4", "video/mp4", "video/mp4", Open},
      {"minutes.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
       "application/vnd.openxmlformats-officedocument.wordprocessingml.document", Open},
      {"budget.ods", "application/vnd.oasis.opendocument.spreadsheet", "application/vnd.oasis.opendocument.spreadsheet",
       Open},
      {"photos.zip", "application/zip", "application/zip", Open},
      {"backup.tar.gz", "application/x-compressed-tar", "application/x-compressed-tar", Open},
      {"type written in capitals, with a parameter", "Text/Calendar; charset=utf-8", "TEXT/CALENDAR", Open},

      // Programs, installers and packages of every platform.
      {"setup.exe", "application/x-ms-dos-executable", "application/x-ms-dos-executable", Show},
      {"setup.msi", "application/x-msi", "application/x-msi", Show},
      {"tool.jar", "application/x-java-archive", "application/x-java-archive", Show},
      {"tool.deb", "application/vnd.debian.binary-package", "application/vnd.debian.binary-package", Show},
      {"tool.rpm", "application/x-rpm", "application/x-rpm", Show},
      {"app.apk", "application/vnd.android.package-archive", "application/vnd.android.package-archive", Show},
      {"app.AppImage", "application/vnd.appimage", "application/x-executable", Show},
      {"app.flatpakref", "application/vnd.flatpak.ref", "application/vnd.flatpak.ref", Show},
      {"launcher.desktop", "application/x-desktop", "application/x-desktop", Show},
      {"libtool.so", "application/x-sharedlib", "application/x-sharedlib", Show},
      {"disk.dmg", "application/x-apple-diskimage", "application/x-apple-diskimage", Show},
      // Scripts, including those the database knows by name only as unknown data while their
      // bytes read as plain text.
      {"install.sh", "application/x-shellscript", "application/x-shellscript", Show},
      {"tool.py", "text/x-python", "text/x-python", Show},
      {"tool.js", "application/javascript", "application/javascript", Show},
      {"tool.vbs", "text/vbscript", "text/vbscript", Show},
      {"run.bat", "application/octet-stream", "text/plain", Show},
      {"run.cmd", "application/octet-stream", "text/plain", Show},
      {"run.ps1", "application/octet-stream", "text/plain", Show},
      {"a script without an extension", "application/octet-stream", "application/x-shellscript", Show},
      {"an ELF binary named like a document", "application/pdf", "application/x-executable", Show},
      {"a macro-enabled document", "application/vnd.ms-word.document.macroEnabled.12",
       "application/vnd.ms-word.document.macroEnabled.12", Show},
      // Documents that run code in the application that usually opens them.
      {"page.html", "text/html", "text/html", Show},
      {"drawing.svg", "image/svg+xml", "image/svg+xml", Show},
      {"figure.eps", "image/x-eps", "image/x-eps", Show},
      {"help.chm", "application/vnd.ms-htmlhelp", "application/vnd.ms-htmlhelp", Show},
      // Nothing known.
      {"data.bin", "application/octet-stream", "application/octet-stream", Show},
      {"no type at all", "", "", Show},
      {"a family name alone is no type", "image/", "image/", Show},
      {"a type that merely starts like a listed one", "text/calendarx", "text/calendarx", Show},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(after_download(c.by_name, c.of_file), c.expected) << c.file;
  }
}

TEST(AfterDownload, EveryRowIsAWellFormedTypeOrFamily) {
  for (const AfterDownloadRule& rule : after_download_rules()) {
    const std::string_view type = rule.type;
    const size_t slash = type.find('/');
    ASSERT_NE(slash, std::string_view::npos) << type;
    EXPECT_GT(slash, 0u) << type;
    EXPECT_LT(slash + 1, type.size()) << type;
    for (const char c : type) EXPECT_FALSE(c >= 'A' && c <= 'Z') << type;
    // A row only matters when no earlier row already matches it.
    EXPECT_EQ(after_download(type.ends_with("/*") ? std::string(type.substr(0, slash)) + "/x-anything" : type),
              rule.action)
        << type << " is shadowed by an earlier row";
  }
}

}  // namespace
}  // namespace tidewell::downloads
