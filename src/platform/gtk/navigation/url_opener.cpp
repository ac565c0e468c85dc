#include "platform/navigation/url_opener.h"

#include <gio/gio.h>

#include <string>

#include "gtk/common/gobject_ptr.h"

namespace tidewell::platform {

Status open_uri_externally(std::string_view uri) {
  GErrorPtr error;
  const bool launched = g_app_info_launch_default_for_uri(std::string(uri).c_str(), nullptr, out(error)) != FALSE;
  if (!launched) return Error{error_text(error.get())};
  return ok();
}

Status open_path_externally(const std::string& path) {
  // As a file: URI, so GIO picks the handler from the file's content type.
  auto file = adopt(g_file_new_for_path(path.c_str()));
  GCharPtr uri(g_file_get_uri(file.get()));
  return open_uri_externally(uri.get());
}

}  // namespace tidewell::platform
