#include "downloads/download_handler.h"

#include <optional>
#include <string>
#include <variant>

#include "config/identity.h"
#include "downloads/download_source.h"
#include "downloads/safe_to_open.h"
#include "log/log.h"
#include "platform/download_files.h"
#include "platform/url_opener.h"
#include "text/utf8.h"

namespace tidewell {
namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

void report_open_failure(const std::string& path, const Status& opened) {
  if (opened) return;
  log::warn("could not open download", {{"path", text::replace_invalid_utf8(path)}, {"error", opened.error()}});
}

bool on_started(PendingDownloads& pending, platform::DownloadStarted& started) {
  if (!is_download_from_service(started.url, started.page_url, config::kServiceOrigin)) {
    log::warn("cancelled a download that the service did not start",
              {{"url", started.url}, {"page", started.page_url}});
    return false;
  }
  auto folder = platform::user_downloads_directory();
  if (!folder) {
    log::warn("no downloads directory", {{"url", started.url}, {"error", folder.error()}});
    return false;
  }
  auto chosen = pending.reserve(started.id, folder.value(), download_file_name(started.destination),
                                &platform::claim_new_file, platform::kLongestDownloadName);
  if (!chosen) {
    // The folder cannot take a new file (missing, read-only, full): the download fails as it
    // would have when the web view tried to write it.
    log::warn("download failed", {{"url", started.url}, {"error", chosen.error()}});
    return false;
  }
  started.destination = std::move(chosen).value();
  return true;
}

void on_finished(PendingDownloads& pending, const platform::DownloadFinished& finished) {
  // The platform's own report of the path is not used: the reservation is what this download was
  // given.
  const std::optional<std::string> reserved = pending.release(finished.id);
  if (!finished.success) {
    log::warn("download failed", {{"url", finished.url}, {"error", finished.error}});
    // A partial file under the final name would pass for the whole one; the placeholder of a
    // download that never wrote anything is no file either.
    if (reserved) {
      if (Status removed = platform::remove_download_file(*reserved); !removed) {
        log::warn("could not remove a failed download",
                  {{"path", text::replace_invalid_utf8(*reserved)}, {"error", removed.error()}});
      }
    }
    return;
  }
  if (reserved) open_or_show_download(*reserved);
}

}  // namespace

void open_or_show_download(const std::string& path) {
  const platform::DownloadTypes types = platform::download_types(path);
  if (after_download(types.by_name, types.of_file) == AfterDownload::Open) {
    report_open_failure(path, platform::open_path_externally(path));
    return;
  }
  platform::show_in_file_manager(path, folder_of(path),
                                 [path](const Status& shown) { report_open_failure(path, shown); });
}

bool handle_download(PendingDownloads& pending, platform::DownloadEvent& event) {
  if (auto* started = std::get_if<platform::DownloadStarted>(&event)) return on_started(pending, *started);
  on_finished(pending, std::get<platform::DownloadFinished>(event));
  return true;
}

}  // namespace tidewell
