#include "downloads/downloads_folder.h"

#include "downloads/downloads.h"

namespace tidewell::downloads {

Result<DownloadsFolder> choose_downloads_folder(std::optional<std::string_view> configured, std::string_view home) {
  if (configured && !configured->empty() && (home.empty() || !same_path(*configured, home))) {
    return DownloadsFolder{std::string(*configured), false};
  }
  if (home.empty()) return Error{"no Downloads folder is configured and there is no home folder"};
  std::string path(home);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path != "/") path += '/';
  path += "Downloads";
  return DownloadsFolder{std::move(path), true};
}

}  // namespace tidewell::downloads
