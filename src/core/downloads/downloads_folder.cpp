#include "downloads/downloads_folder.h"

#include "downloads/downloads.h"

namespace tidewell::downloads {

Result<DownloadsFolder> choose_downloads_folder(std::optional<std::string_view> configured, std::string_view home) {
  // With no home the comparison is skipped and the configured folder stands; otherwise "/home/u/"
  // counts as "/home/u".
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

std::string folder_as_shown(std::string_view folder, std::string_view home) {
  while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const bool has_home = !home.empty() && home != "/";
  if (has_home && folder == home) return "Home";
  if (has_home && folder.size() > home.size() && folder.substr(0, home.size()) == home && folder[home.size()] == '/') {
    return std::string(folder.substr(home.size() + 1));
  }
  // Elsewhere the folder's own name, as a file manager's title shows it: a whole path would show
  // the machine's layout (and the user's account name) to anyone who sees the screen.
  if (folder == "/") return "File System";
  const auto slash = folder.rfind('/');
  return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

}  // namespace tidewell::downloads
