/*
 * Compares two listings of /proc/self/fd and sets FD_CLOEXEC on what the later one adds. The
 * caller takes the first listing with open_descriptors before a library call, then passes it to
 * close_on_exec_since, which takes the second itself and matches by descriptor number.
 */
#include "gtk/common/descriptors.h"

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tidewell::platform {
namespace {

struct DirClose {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};

}  // namespace

Result<std::vector<int>> open_descriptors() {
  // glibc's opendir opens the folder close-on-exec.
  const std::unique_ptr<DIR, DirClose> dir(opendir("/proc/self/fd"));
  if (!dir) return Error{std::string("cannot list the open descriptors: ") + std::strerror(errno)};
  const int own = dirfd(dir.get());
  std::vector<int> out;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    int fd = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    // "12" parses to its end and is kept, while "." fails at once. The listing's own descriptor is
    // skipped because it closes on return.
    if (error != std::errc() || end != name.data() + name.size() || fd == own) continue;  // "." and ".."
    out.push_back(fd);
  }
  return out;
}

Status close_on_exec_since(const std::vector<int>& before) {
  auto now = open_descriptors();
  if (!now) return Error{now.error()};
  for (const int fd : now.value()) {
    if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
    const int flags = fcntl(fd, F_GETFD);
    // Closed again since it was listed: nothing is left to keep.
    if (flags < 0 && errno == EBADF) continue;
    // OR-ing keeps the other flags. EBADF here means the descriptor was closed between the two
    // fcntl calls, which counts as done.
    if (flags < 0 || ((flags & FD_CLOEXEC) == 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0 && errno != EBADF)) {
      return Error{"cannot make descriptor " + std::to_string(fd) + " close-on-exec: " + std::strerror(errno)};
    }
  }
  return ok();
}

}  // namespace tidewell::platform
