#pragma once
// What the Windows backend's tests share: where they run, unique names, message pumping and
// child processes.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tidewell::platform::win32::testing {

// True under Wine, which differs from Windows in places the tests state (ntdll exports
// wine_get_version there and nowhere else).
bool running_under_wine();

// A name no other test or run uses: `prefix`, the process id and a counter.
std::string unique_name(const std::string& prefix);

// The folder the test binaries are in, with a trailing backslash.
std::wstring test_binary_folder();

// Runs the calling thread's messages until `done` answers true or `timeout` passes; true when done.
bool pump_messages_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Starts `command_line` with the environment variable `name`=`value` (this process's own is as it
// was afterwards), waits for it to end and answers its exit code (or ~0u when it could not be
// started or did not end in time), pumping this thread's messages meanwhile.
DWORD run_child(const std::wstring& command_line, const std::wstring& name, const std::wstring& value,
                std::chrono::milliseconds timeout);

// Where a test registers a class (a scheme, a file type) that the system is to find: the user's
// classes on Windows, which HKEY_CLASSES_ROOT shows merged; on Wine, whose HKEY_CLASSES_ROOT holds
// the machine's classes alone, the machine's. Keys are `prefix` + the class's own key.
struct ClassesRoot {
  HKEY root;
  std::wstring prefix;
};
ClassesRoot test_classes_root();

// Writes the text value `name` (nullptr for the key's default value), creating the key.
bool set_registry_text(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& data);
// A text value, whatever its length; none when the key or the value is missing or not text.
std::optional<std::wstring> read_registry_text(HKEY root, const std::wstring& key, const wchar_t* name);
// Whether the key is there (and this user may read it).
bool registry_key_exists(HKEY root, const std::wstring& key);
// When the key was last written (zero when it is missing): a key left alone keeps it.
FILETIME registry_last_write(HKEY root, const std::wstring& key);

// The text of a window (a message box's title).
std::wstring window_text(HWND window);
// A window's class name.
std::wstring class_of(HWND window);

// A file's whole contents, or empty when it cannot be read.
std::string read_file(const std::wstring& path);
// Writes `text` as the whole of the file at `path`; false when it could not.
bool write_file(const std::wstring& path, const std::string& text);
// The names in a folder, without "." and "..", in the order the file system lists them.
std::vector<std::wstring> folder_entries(const std::wstring& folder);
// Removes a folder with everything in it; nothing when it is not there.
void remove_folder_tree(const std::wstring& folder);
// Whether the drive of the absolute path `path` ("C:\...") keeps alternate data streams.
bool keeps_streams(const std::wstring& path);

// A fresh folder under the temporary folder, removed with what is in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::wstring& path() const { return path_; }
  std::string utf8() const;

 private:
  std::wstring path_;
};

}  // namespace tidewell::platform::win32::testing
