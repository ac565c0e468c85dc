/*
 * Builds paths under the user's state directory and reads or replaces whole files, handing
 * failures back as error results. A file that does not exist reads as an empty optional, so a
 * first start is not an error.
 */
#include "platform/window_state/state_file.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "gtk/common/gobject_ptr.h"

namespace tidewell::platform {

std::string state_file_path(std::string_view identifier, std::string_view name) {
  // The copies add the terminating null that a string_view need not have.
  GCharPtr path(
      g_build_filename(g_get_user_state_dir(), std::string(identifier).c_str(), std::string(name).c_str(), nullptr));
  return path.get();
}

Result<std::optional<std::string>> read_state_file(const std::string& path, std::size_t max_bytes) {
  GStatBuf info;
  if (g_stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT) return std::optional<std::string>();
    return Error{std::strerror(error)};
  }
  // Checked before opening: reading a FIFO, for example, could block.
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file"};
  // Bounds the size before any content is loaded; exactly `max_bytes` still passes.
  if (static_cast<std::size_t>(info.st_size) > max_bytes) return Error{"larger than a state file can be"};
  gchar* contents = nullptr;
  gsize length = 0;
  GErrorPtr error;
  const gboolean read = g_file_get_contents(path.c_str(), &contents, &length, out(error));
  GCharPtr owned(contents);
  if (!read) {
    // The file may vanish after the stat above; that too counts as absent.
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return std::optional<std::string>();
    return Error{error_text(error.get())};
  }
  // The explicit length keeps any null bytes inside the content.
  return std::optional<std::string>(std::string(contents, length));
}

Status write_state_file(const std::string& path, std::string_view text) {
  GCharPtr folder(g_path_get_dirname(path.c_str()));
  // Succeeds when the folder already exists; 0700 applies only to folders created here.
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    const int error = errno;
    return Error{std::string("cannot create ") + folder.get() + ": " + std::strerror(error)};
  }
  GErrorPtr error;
  // CONSISTENT writes a temporary file and renames it over the old one; DURABLE syncs it first, so
  // the rename never lands before the data after a power cut.
  const gboolean written = g_file_set_contents_full(
      path.c_str(), text.data(), static_cast<gssize>(text.size()),
      static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
      out(error));
  if (!written) return Error{error_text(error.get())};
  return ok();
}

}  // namespace tidewell::platform
