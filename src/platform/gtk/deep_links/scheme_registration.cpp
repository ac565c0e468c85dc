#include "gtk/deep_links/scheme_registration.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "deep_links/deep_links.h"
#include "deep_links/desktop_entry.h"
#include "gtk/common/gobject_ptr.h"

namespace tidewell::platform {
namespace {

// The entry the desktop uses under `file_name`, when it already starts this very executable for
// every scheme: the one a package or `cmake --install` put there, or one written at an earlier
// start. Writing a user entry over an installed one would shadow it under the same name and
// outlive the program once the package is removed.
GObjectPtr<GDesktopAppInfo> entry_running_this_executable(const std::string& file_name, const char* executable,
                                                          const std::vector<std::string>& schemes) {
  auto info = adopt(g_desktop_app_info_new(file_name.c_str()));
  if (!info) return nullptr;
  // Exec names the program as the desktop will run it: a bare name is looked up on the PATH.
  const char* exec_program = g_app_info_get_executable(G_APP_INFO(info.get()));
  if (exec_program == nullptr) return nullptr;
  GCharPtr program(g_find_program_in_path(exec_program));
  if (!program) return nullptr;
  GCharPtr resolved(realpath(program.get(), nullptr));
  if (!resolved || std::string_view(resolved.get()) != executable) return nullptr;
  const char* const* types = g_app_info_get_supported_types(G_APP_INFO(info.get()));
  for (const std::string& scheme : schemes) {
    const std::string type = "x-scheme-handler/" + scheme;
    if (types == nullptr || !g_strv_contains(types, type.c_str())) return nullptr;
  }
  return info;
}

// Writes an entry that runs this executable for every scheme into the user's applications folder;
// answers its path.
Result<std::string> write_user_entry(const std::string& identifier, const std::vector<std::string>& schemes,
                                     const char* executable) {
  GCharPtr folder(g_build_filename(g_get_user_data_dir(), "applications", nullptr));
  if (g_mkdir_with_parents(folder.get(), 0755) != 0) {
    return Error{std::string("cannot create ") + folder.get() + ": " + g_strerror(errno)};
  }
  const std::string file_name = identifier + ".desktop";
  GCharPtr path(g_build_filename(folder.get(), file_name.c_str(), nullptr));
  const std::string entry = deep_links::desktop_entry(deep_links::desktop_entry_exec(executable), schemes);
  GErrorPtr error;
  if (!g_file_set_contents(path.get(), entry.c_str(), static_cast<gssize>(entry.size()), out(error))) {
    return Error{error_text(error.get())};
  }
  return std::string(path.get());
}

}  // namespace

Status register_url_schemes(const std::string& identifier, const std::vector<std::string>& schemes) {
  GErrorPtr exe_error;
  GCharPtr executable(g_file_read_link("/proc/self/exe", out(exe_error)));
  if (!executable) return Error{"cannot find the running executable: " + error_text(exe_error.get())};

  const std::string file_name = identifier + ".desktop";
  auto info = entry_running_this_executable(file_name, executable.get(), schemes);
  if (!info) {
    Result<std::string> written = write_user_entry(identifier, schemes, executable.get());
    if (!written) return Error{written.error()};
    info = adopt(g_desktop_app_info_new_from_filename(written.value().c_str()));
    if (!info) return Error{"the desktop entry " + written.value() + " does not load"};
  }
  for (const std::string& scheme : schemes) {
    // A MimeType line alone does not make the entry the default: GIO reads the default from
    // mimeapps.list, which this call updates without touching its other entries.
    GErrorPtr error;
    const std::string type = "x-scheme-handler/" + scheme;
    if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), out(error))) {
      return Error{error_text(error.get())};
    }
  }
  return ok();
}

}  // namespace tidewell::platform
