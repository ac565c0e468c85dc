#pragma once
// The desktop's side of downloads: the user's Downloads folder, the claim of a name in it, and
// showing a saved file that must not be opened.

#include <cstddef>
#include <functional>
#include <string>

#include "downloads/downloads.h"
#include "util/result.h"

namespace tidewell::platform {

// The user's Downloads folder, the XDG user directory for downloads. When none is configured, or it
// is the home folder itself (xdg-user-dirs writes "$HOME/" for a disabled one), the Downloads folder
// in the home folder, made when it is missing (see choose_downloads_folder).
Result<std::string> user_downloads_directory();

// `folder` as the user sees it (downloads::folder_as_shown), for a notification's text.
std::string folder_for_display(const std::string& folder);

// Creates `path` as an empty file, only if nothing at all is there (O_CREAT|O_EXCL: an existing
// file, folder or link, even a dangling one, makes it Taken). The empty file is the download's
// placeholder: it holds the name from this moment, so no other program can slip a file in between
// the choice of the name and the web view opening it.
Result<downloads::PathClaim> claim_new_file(const std::string& path);

// The content types the desktop gives a saved file: by its name alone, and for the file itself
// (from its name and, when the name does not settle it, its first bytes), which is the type that
// picks the application that opens it. Empty when GIO cannot tell.
struct DownloadTypes {
  std::string by_name;
  std::string of_file;
};
DownloadTypes download_types(const std::string& path);

// Removes what a download that did not complete wrote at `path`: its placeholder or its partial
// file. Nothing there is no error.
Status remove_download_file(const std::string& path);

// Shows the file in the desktop's file manager (org.freedesktop.FileManager1.ShowItems on the
// session bus; Explorer's SHOpenFolderAndSelectItems on Windows); when no file manager answers,
// opens `folder` with its default handler instead. UI thread only; `done` runs on the UI thread
// with the outcome (later on Linux, before the call returns on Windows).
void show_in_file_manager(const std::string& path, const std::string& folder, std::function<void(Status)> done);

}  // namespace tidewell::platform
