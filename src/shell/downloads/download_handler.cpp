#include "downloads/download_handler.h"

#include <optional>
#include <string>
#include <variant>

#include "log/log.h"
#include "platform/download_files.h"
#include "platform/url_opener.h"
#include "text/utf8.h"

namespace tidewell {
namespace {

void report_open_failure(const std::string& path, const Status& opened) {
  if (opened) return;
  log::warn("could not open download", {{"path", text::replace_invalid_utf8(path)}, {"error", opened.error()}});
}

// Downloaded code is never run unchecked: a file whose type may be executable (a binary, a
// script, a desktop entry) could run when opened, so it is only shown in its folder.
void open_download(const std::string& path) {
  if (!platform::may_be_executable(path)) {
    report_open_failure(path, platform::open_path_externally(path));
    return;
  }
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  platform::show_in_file_manager(path, folder, [path](const Status& shown) { report_open_failure(path, shown); });
}

bool on_started(PendingDownloads& pending, platform::DownloadStarted& started) {
  auto folder = platform::user_downloads_directory();
  if (!folder) {
    log::warn("no downloads directory", {{"url", started.url}, {"error", folder.error()}});
    return false;
  }
  auto chosen =
      pending.reserve(started.url, folder.value(), download_file_name(started.destination), &platform::claim_new_file);
  if (!chosen) {
    // The folder cannot take a new file (missing, read-only, full, the name too long): the
    // download fails as it would have when the web view tried to write it.
    log::warn("download failed", {{"url", started.url}});
    return false;
  }
  started.destination = std::move(chosen).value();
  return true;
}

void on_finished(PendingDownloads& pending, const platform::DownloadFinished& finished) {
  // The platform's own report of the path is not used: the reservation is what this download was
  // given, and a failed download's partial file is left as the web view leaves it.
  const std::optional<std::string> reserved = pending.release(finished.url);
  if (!finished.success) {
    log::warn("download failed", {{"url", finished.url}});
    return;
  }
  if (reserved) open_download(*reserved);
}

}  // namespace

bool handle_download(PendingDownloads& pending, platform::DownloadEvent& event) {
  if (auto* started = std::get_if<platform::DownloadStarted>(&event)) return on_started(pending, *started);
  on_finished(pending, std::get<platform::DownloadFinished>(event));
  return true;
}

}  // namespace tidewell
