#pragma once
// The desktop's side of downloads: the user's Downloads folder, the claim of a name in it, and
// showing a saved file that must not be opened.

#include <functional>
#include <string>

#include "downloads/downloads.h"
#include "util/result.h"

namespace tidewell::platform {

// The user's Downloads folder, the XDG user directory for downloads. GLib answers the home folder
// when none is configured (and xdg-user-dirs writes "$HOME/" for a disabled one); that is an error
// here too, because a download must never land loose in the home folder.
Result<std::string> user_downloads_directory();

// Creates `path` as an empty file, only if nothing at all is there (O_CREAT|O_EXCL: an existing
// file, folder or link, even a dangling one, makes it Taken). The empty file is the download's
// placeholder: it holds the name from this moment, so no other program can slip a file in between
// the choice of the name and the web view opening it.
Result<PathClaim> claim_new_file(const std::string& path);

// True when GIO's content type of the file says it may be executable (g_content_type_can_be_executable:
// binaries, scripts, desktop entries, and every text/plain type). Also true when the type cannot
// be read, so that an unknown file is never opened unchecked.
bool may_be_executable(const std::string& path);

// Shows the file in the desktop's file manager (org.freedesktop.FileManager1.ShowItems on the
// session bus); when no file manager answers, opens `folder` with its default handler instead.
// UI thread only; `done` runs later on the UI thread with the outcome.
void show_in_file_manager(const std::string& path, const std::string& folder, std::function<void(Status)> done);

}  // namespace tidewell::platform
