#include "platform/downloads/download_files.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "downloads/downloads_folder.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "platform/navigation/url_opener.h"

namespace tidewell::platform {
namespace {

std::string system_error(std::string_view what, const std::string& path, int error) {
  return std::string(what) + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::string folder_for_display(const std::string& folder) {
  const char* home = g_get_home_dir();
  return downloads::folder_as_shown(folder, home != nullptr ? home : "");
}

Result<std::string> user_downloads_directory() {
  const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const char* home = g_get_home_dir();
  auto chosen = downloads::choose_downloads_folder(
      configured != nullptr ? std::optional<std::string_view>(configured) : std::nullopt, home != nullptr ? home : "");
  if (!chosen) return Error{chosen.error()};
  // Made when missing, configured or not: asked for when a download starts, so the folder appears
  // with the first download, and a configured folder that was removed comes back rather than every
  // download failing.
  if (g_mkdir_with_parents(chosen.value().path.c_str(), 0755) != 0) {
    const int error = errno;
    return Error{system_error("cannot create", chosen.value().path, error)};
  }
  return std::move(chosen.value().path);
}

Result<downloads::PathClaim> claim_new_file(const std::string& path) {
  // O_NOFOLLOW only sharpens the error; O_EXCL alone already refuses a link of any kind.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return downloads::PathClaim::Taken;
    return Error{system_error("cannot create", path, error)};
  }
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(path.c_str());  // ours, just created and empty
    return Error{system_error("cannot close", path, error)};
  }
  return downloads::PathClaim::Claimed;
}

DownloadTypes download_types(const std::string& path) {
  DownloadTypes types;
  GCharPtr name(g_path_get_basename(path.c_str()));
  GCharPtr by_name(g_content_type_guess(name.get(), nullptr, 0, nullptr));
  // On Linux GIO's content types are MIME types already; the conversion only matters elsewhere.
  if (by_name) {
    GCharPtr mime(g_content_type_get_mime_type(by_name.get()));
    types.by_name = mime ? mime.get() : by_name.get();
  }
  // The same query GIO makes to choose the default application for the file.
  auto file = adopt(g_file_new_for_path(path.c_str()));
  GErrorPtr error;
  auto info = adopt(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                      nullptr, out(error)));
  const char* of_file = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (of_file != nullptr) {
    GCharPtr mime(g_content_type_get_mime_type(of_file));
    types.of_file = mime ? mime.get() : of_file;
  }
  return types;
}

Status remove_download_file(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    const int error = errno;
    if (error != ENOENT) return Error{system_error("cannot remove", path, error)};
  }
  return ok();
}

namespace {

struct ShowRequest {
  std::string uri;
  std::string folder;
  std::function<void(Status)> done;
  GObjectPtr<GDBusConnection> bus;
};

void finish(std::unique_ptr<ShowRequest> request, Status outcome) noexcept {
  try {
    request->done(std::move(outcome));
  } catch (...) {
    // The caller's report of the outcome failed; nothing is left to tell it.
    log::log_caught("file manager outcome");
  }
}

void open_folder_instead(std::unique_ptr<ShowRequest> request) noexcept {
  Status opened = Error{"cannot open the folder"};
  try {
    opened = open_path_externally(request->folder);
  } catch (...) {
    log::log_caught("open the downloads folder");
  }
  finish(std::move(request), std::move(opened));
}

void on_shown(GObject* bus, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<ShowRequest>(data);
  GErrorPtr error;
  const VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(error)));
  if (!reply) {
    open_folder_instead(std::move(request));
    return;
  }
  finish(std::move(request), ok());
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<ShowRequest>(data);
  GErrorPtr error;
  request->bus = adopt(g_bus_get_finish(result, out(error)));
  if (!request->bus) {
    open_folder_instead(std::move(request));
    return;
  }
  const char* uris[] = {request->uri.c_str(), nullptr};
  GDBusConnection* bus = request->bus.get();
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_shown, give_user_data(std::move(request)));
}

}  // namespace

void show_in_file_manager(const std::string& path, const std::string& folder, std::function<void(Status)> done) {
  auto request = std::make_unique<ShowRequest>(ShowRequest{"", folder, std::move(done), nullptr});
  GErrorPtr error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, out(error)));
  if (!uri) {
    open_folder_instead(std::move(request));
    return;
  }
  request->uri = uri.get();
  // Both steps are asynchronous: a file manager that is slow to start must not freeze the window.
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_bus, give_user_data(std::move(request)));
}

}  // namespace tidewell::platform
