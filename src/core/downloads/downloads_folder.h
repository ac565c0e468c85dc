#pragma once
// Which folder downloads go to. The desktop's configured Downloads folder when there is one; without
// one, the Downloads folder in the home folder, as xdg-user-dirs itself names it by default, so a
// download never vanishes for want of a configuration file.

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::downloads {

struct DownloadsFolder {
  std::string path;
  bool fallback = false;  // the folder in the home folder, as no other is configured

  friend bool operator==(const DownloadsFolder&, const DownloadsFolder&) = default;
};

// `configured`: the desktop's Downloads folder, when one is configured. A folder that is the home
// folder itself (what an unset or disabled entry comes to) counts as none, because a download must
// never land loose in the home folder. An error only when there is no home folder either.
Result<DownloadsFolder> choose_downloads_folder(std::optional<std::string_view> configured, std::string_view home);

// A folder as the user sees it in a file manager, for a notification: inside the home folder, the
// path from there ("Downloads/Tidewell demo"); the home folder itself, "Home"; elsewhere, the
// folder's own name ("Downloads"; "File System" for the root). Never an absolute path.
std::string folder_as_shown(std::string_view folder, std::string_view home);

}  // namespace tidewell::downloads
