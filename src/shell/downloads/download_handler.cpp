#include "downloads/download_handler.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "config/identity.h"
#include "downloads/download_end.h"
#include "downloads/download_source.h"
#include "downloads/safe_to_open.h"
#include "log/log.h"
#include "navigation/navigation_policy.h"
#include "notifications/categories.h"
#include "platform/downloads/download_files.h"
#include "platform/navigation/url_opener.h"
#include "platform/notifications/desktop_notifications.h"
#include "text/utf8.h"

namespace tidewell::shell {
namespace {

void report_open_failure(const std::string& path, const Status& opened) {
  if (opened) return;
  log::warn("could not open download", {{"path", text::replace_invalid_utf8(path)}, {"error", opened.error()}});
}

// The file's name as the running system splits the path.
std::string name_of(const std::string& path) { return text::replace_invalid_utf8(downloads::name_of(path)); }

// Tells the user how a download ended; the click opens or shows the file, or the folder once the
// file is gone. Downloads are saved whether or not a notification server runs, so a notification
// that cannot be shown is no warning.
void notify(const Downloads& downloads, std::string title, const std::string& path, bool saved) {
  const auto app = downloads.app.lock();
  if (!app) return;
  const std::string folder = downloads::folder_of(path);
  // The click's activation token is not passed on: the opened program gets its own from the launch.
  std::function<void(std::string_view)> on_click;
  if (saved) {
    on_click = [path](std::string_view) { open_or_show_download(path); };
  } else {
    on_click = [folder](std::string_view) { report_open_failure(folder, platform::open_path_externally(folder)); };
  }
  app->notifications().show({.title = std::move(title),
                             .body = text::replace_invalid_utf8(platform::folder_for_display(folder)),
                             .on_click = std::move(on_click),
                             .category = std::string(saved ? notifications::kDownloadCompleteCategory
                                                           : notifications::kDownloadFailedCategory)},
                            [](const Status& sent) {
                              if (!sent) log::warn("could not show a download notification", {{"error", sent.error()}});
                            });
}

// Tells the user of downloads that were not saved, with nothing to open on a click.
void tell(const Downloads& downloads, std::string title, std::string body) {
  const auto app = downloads.app.lock();
  if (!app) return;
  app->notifications().show({.title = std::move(title),
                             .body = std::move(body),
                             .category = std::string(notifications::kDownloadFailedCategory)},
                            [](const Status& sent) {
                              if (!sent) log::warn("could not show a download notification", {{"error", sent.error()}});
                            });
}

bool on_started(Downloads& downloads, platform::DownloadStarted& started) {
  // A download's address and its page's can be the claim's, with its code.
  const std::string logged_url = navigation::loggable_url(started.url);
  if (!downloads::is_download_from_service(started.url, started.page_url, config::kServiceOrigin)) {
    log::warn("cancelled a download that the service did not start",
              {{"url", logged_url}, {"error", "started by the page " + navigation::loggable_url(started.page_url)}});
    return false;
  }
  switch (downloads.pace.start(downloads::DownloadPace::Clock::now())) {
    case downloads::StartPace::Allowed: break;
    case downloads::StartPace::CancelledFirst:
      log::warn("cancelled downloads past the window's pace",
                {{"url", logged_url},
                 {"error", "more than " + std::to_string(downloads::kDownloadsPerMinute) + " downloads in a minute"}});
      tell(downloads, std::string(downloads::kPaceNoticeTitle), downloads::pace_notice_body());
      return false;
    case downloads::StartPace::Cancelled: return false;
  }
  const std::string name = downloads::download_file_name(started.destination);
  auto folder = platform::user_downloads_directory();
  if (!folder) {
    // Not even the fallback folder could be made: the user hears of it, as of any failed download.
    log::warn("no downloads directory", {{"url", logged_url}, {"error", folder.error()}});
    // There is no folder to show, so the notification says why, and a click does nothing.
    tell(downloads, "Download failed: " + name, folder.error());
    return false;
  }
  auto chosen = downloads.pending.reserve(started.id, folder.value(), name, &platform::claim_new_file,
                                          downloads::kLongestDownloadName);
  if (!chosen) {
    // The folder cannot take a new file (missing, read-only, full): the download fails as it
    // would have when the web view tried to write it.
    log::warn("download failed", {{"url", logged_url}, {"error", chosen.error()}});
    notify(downloads, "Download failed: " + name, downloads::join_path(folder.value(), name), false);
    return false;
  }
  started.destination = std::move(chosen).value();
  // Asked now, not at the end: a click starts a download, the file may take minutes to arrive.
  if (!downloads.guard || downloads.guard->user_acted(navigation::WindowGuard::Clock::now())) {
    downloads.user_started.insert(started.id);
  }
  return true;
}

void on_finished(Downloads& downloads, const platform::DownloadFinished& finished) {
  // The platform's own report of the path is not used: the reservation is what this download was
  // given.
  const std::optional<std::string> reserved = downloads.pending.release(finished.id);
  const bool user_started = downloads.user_started.erase(finished.id) > 0;
  if (!finished.success) {
    log::warn("download failed", {{"url", navigation::loggable_url(finished.url)}, {"error", finished.error}});
    // A partial file under the final name would pass for the whole one; the placeholder of a
    // download that never wrote anything is no file either.
    if (reserved) {
      if (Status removed = platform::remove_download_file(*reserved); !removed) {
        log::warn("could not remove a failed download",
                  {{"path", text::replace_invalid_utf8(*reserved)}, {"error", removed.error()}});
      }
      notify(downloads, "Download failed: " + name_of(*reserved), *reserved, false);
    }
    return;
  }
  if (!reserved) return;
  // Past the pace the file is kept and announced: the notification's click opens or shows it.
  if (downloads.pace.may_open(downloads::DownloadPace::Clock::now())) {
    // A file no action of the user's asked for (a page or a listed frame downloading at load or on
    // a timer) would hand the page's choice of document to its application: it is only shown.
    if (user_started && finished.may_open_unasked && downloads::may_open_unasked(finished.url)) {
      open_or_show_download(*reserved);
    } else {
      show_download(*reserved);
    }
  }
  notify(downloads, "Downloaded " + name_of(*reserved), *reserved, true);
}

}  // namespace

void show_download(const std::string& path) {
  platform::show_in_file_manager(path, downloads::folder_of(path),
                                 [path](const Status& shown) { report_open_failure(path, shown); });
}

void open_or_show_download(const std::string& path) {
  const platform::DownloadTypes types = platform::download_types(path);
  if (downloads::after_download(types.by_name, types.of_file) == downloads::AfterDownload::Open) {
    report_open_failure(path, platform::open_path_externally(path));
    return;
  }
  show_download(path);
}
bool handle_download(Downloads& downloads, platform::DownloadEvent& event) {
  if (auto* started = std::get_if<platform::DownloadStarted>(&event)) return on_started(downloads, *started);
  on_finished(downloads, std::get<platform::DownloadFinished>(event));
  return true;
}

}  // namespace tidewell::shell
