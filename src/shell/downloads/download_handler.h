#pragma once
// The main window's download handler: every download goes to the Downloads folder under a name no
// other file or download holds, and is opened once it has been saved.

#include "downloads/downloads.h"
#include "platform/window_settings.h"

namespace tidewell {

// Started: chooses and claims the destination in the Downloads folder and puts it in the event;
// false cancels the download (no Downloads folder, or the folder cannot take the file). Finished:
// releases the oldest reservation of the URL and, on success, opens that file with its default
// application, or shows it in the file manager when it may be executable. Failures are logged.
bool handle_download(PendingDownloads& pending, platform::DownloadEvent& event);

}  // namespace tidewell
