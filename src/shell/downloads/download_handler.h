#pragma once
// The main window's download handler: every download the service starts goes to the Downloads
// folder under a name no other file or download holds; a document is opened once it has been
// saved, anything else is shown in its folder.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "downloads/download_pace.h"
#include "downloads/downloads.h"
#include "navigation/window_guard.h"
#include "platform/application.h"
#include "platform/window_settings.h"

namespace tidewell::shell {

// What the handler keeps: the reservations of the window's running downloads, the application
// (held weakly: the handler lives in the window's web view, which the application owns) for its
// notifications, and the window's guard, which knows the user's last click or key (null where the
// window reports no input: there every document opens as it finishes, as before the rule).
struct Downloads {
  Downloads(const platform::AppHandle& app, std::shared_ptr<const navigation::WindowGuard> guard)
      : app(app), guard(std::move(guard)) {}
  std::weak_ptr<platform::Application> app;
  std::shared_ptr<const navigation::WindowGuard> guard;
  downloads::PendingDownloads pending;
  downloads::DownloadPace pace;
  // The running downloads the user's own click or key started: only these open by themselves.
  std::set<std::uint64_t> user_started;
};

// Started: cancels a download the service's page did not start, or one past the window's pace
// (downloads::kDownloadsPerMinute; one warning a burst), else chooses and claims the
// destination in the Downloads folder and puts it in the event; false cancels the download (also
// with no Downloads folder, or a folder that cannot take the file). Finished: releases the
// download's own reservation; on success opens or shows that file (a data: download is only
// shown) unless another was opened or shown unasked within downloads::kOpenSpacing, on failure
// removes what it wrote. Only a download that started within navigation::kInputLifetime of the
// user's click or key in the window is opened; one a page or frame started by itself (at load, on
// a timer) is only shown. Either way the user gets a notification whose click opens or shows the
// file. Failures are logged. UI thread only.
bool handle_download(Downloads& downloads, platform::DownloadEvent& event);

// Opens a saved download with its default application when its type is a document, else shows it
// in the file manager. UI thread only.
void open_or_show_download(const std::string& path);

// Shows a saved download in the file manager, or opens its folder when no file manager answers.
// UI thread only.
void show_download(const std::string& path);

}  // namespace tidewell::shell
