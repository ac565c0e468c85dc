#pragma once
// The main window's download handler: every download the service starts goes to the Downloads
// folder under a name no other file or download holds; a document is opened once it has been
// saved, anything else is shown in its folder.

#include <string>

#include "downloads/downloads.h"
#include "platform/window_settings.h"

namespace tidewell {

// Started: cancels a download the service's page did not start, else chooses and claims the
// destination in the Downloads folder and puts it in the event; false cancels the download (also
// with no Downloads folder, or a folder that cannot take the file). Finished: releases the
// download's own reservation and, on success, opens or shows that file; a failed download's file
// is removed. Failures are logged.
bool handle_download(PendingDownloads& pending, platform::DownloadEvent& event);

// Opens a saved download with its default application when its type is a document, else shows it
// in the file manager. UI thread only.
void open_or_show_download(const std::string& path);

}  // namespace tidewell
