/*
 * Makes a program the handler of a URL scheme through string values under HKEY_CURRENT_USER, and
 * finds the running program's path. register_scheme turns its arguments into a list of values for
 * write_user_values, which compares the list with the registry first and writes only when
 * something differs. Text is UTF-8 in the interface and becomes UTF-16 at the registry calls.
 */
#include "win32/deep_links/scheme_registration.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "deep_links/deep_links.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {
namespace {

// The value's text, nothing when the key or value is missing or is not text.
std::optional<std::wstring> read_text(const deep_links::RegistryValue& value) {
  const std::wstring key = to_wide(value.key);
  const std::wstring name = to_wide(value.name);
  DWORD bytes = 0;
  // Only a plain string (REG_SZ) counts: a value of another type is written again.
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The first call only asked for the size in bytes: 8 for "abc" with its NUL gives 4 characters,
  // plus one spare. A value that outgrows this buffer before the second call makes that call fail,
  // and then counts as missing.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The size counts the terminating NUL.
  text.resize(bytes / sizeof(wchar_t) > 0 ? bytes / sizeof(wchar_t) - 1 : 0);
  return text;
}

Status write_text(const deep_links::RegistryValue& value) {
  UniqueRegistryKey key;
  const LSTATUS created = RegCreateKeyExW(HKEY_CURRENT_USER, to_wide(value.key).c_str(), 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.out(), nullptr);
  if (created != ERROR_SUCCESS) return error("cannot create HKEY_CURRENT_USER\\" + value.key, created);
  const std::wstring data = to_wide(value.data);
  // The size is in bytes and includes the NUL: "abc" is stored as (3 + 1) * 2 = 8 bytes.
  const LSTATUS set =
      RegSetValueExW(key.get(), to_wide(value.name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (set != ERROR_SUCCESS) return error("cannot write HKEY_CURRENT_USER\\" + value.key, set);
  return ok();
}

}  // namespace

Result<std::string> running_executable_path() {
  // The path can be longer than MAX_PATH; the buffer grows until the answer fits.
  std::wstring path(MAX_PATH, L'\0');
  // A path that does not fit is cut short and the buffer's size returned, so only a smaller length
  // proves the path whole. The sizes tried run 260, 520 and so on up to 33280, the first past the
  // limit below.
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return last_error("cannot find the running executable");
    if (length < path.size()) {
      path.resize(length);
      return to_utf8(path);
    }
    if (path.size() >= 32768) return Error{"the running executable's path is too long"};
    path.resize(path.size() * 2);
  }
}

Result<Registration> register_scheme(std::string_view scheme, std::string_view identifier,
                                     std::string_view executable_path) {
  return write_user_values(deep_links::windows_scheme_registration(scheme, identifier, executable_path));
}

Result<Registration> write_user_values(const std::vector<deep_links::RegistryValue>& values) {
  bool all_there = true;
  for (const deep_links::RegistryValue& value : values) {
    const std::optional<std::wstring> current = read_text(value);
    if (!current || *current != to_wide(value.data)) {
      all_there = false;
      break;
    }
  }
  if (all_there) return Registration::AlreadyThere;
  // One difference rewrites the whole list, in order. A failure stops here and leaves the earlier
  // values written; the next call compares afresh.
  for (const deep_links::RegistryValue& value : values) {
    if (Status written = write_text(value); !written) return Error{written.error()};
  }
  return Registration::Written;
}

}  // namespace tidewell::platform::win32
