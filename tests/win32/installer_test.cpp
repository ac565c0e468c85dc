// The per-user installer (packaging/windows/tidewell.nsi) as a user and Windows's list of programs
// run it, here under Wine: a silent install, what it leaves (files, the Start menu shortcut, the
// entry in the user's programs list), the installed program starting, the note on the WebView2
// runtime, and the silent uninstall through the entry's own command, which leaves nothing of ours
// and the user's data only when asked. Every check reads the real file system and registry.

#include <windows.h>
// After windows.h, which they need.
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "launched_program.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/deep_links/scheme_registration.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using namespace std::chrono_literals;
using testing::folder_entries;
using testing::LaunchedProgram;
using testing::read_registry_text;
using testing::registry_key_exists;
using testing::remove_folder_tree;
using testing::write_file;

// The identity the build gave the installer (cmake/Identity.cmake).
const std::wstring kProduct = to_wide(TIDEWELL_PRODUCT_NAME);
const std::wstring kIdentifier = to_wide(TIDEWELL_IDENTIFIER);
const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + kIdentifier;
const std::wstring kSchemeKey = L"Software\\Classes\\" + to_wide(TIDEWELL_URL_SCHEME);
const std::wstring kAppUserModelIdKey = L"Software\\Classes\\AppUserModelId\\" + kIdentifier;
const std::wstring kRuntimeClient = L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring setup_path() { return testing::test_binary_folder() + to_wide(TIDEWELL_INSTALLER_FROM_TESTS); }

std::wstring known_folder(REFKNOWNFOLDERID id) {
  UniqueCoTaskMemory folder;
  PWSTR raw = nullptr;
  const HRESULT found = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  folder.reset(raw);
  return SUCCEEDED(found) ? std::wstring(raw) : std::wstring();
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::optional<DWORD> read_number(HKEY root, const std::wstring& key, const wchar_t* name) {
  DWORD value = 0;
  DWORD bytes = sizeof(value);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

unsigned long long file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Where the shortcut leads, as the shell resolves it.
std::wstring shortcut_target(const std::wstring& shortcut) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return {};
  }
  std::wstring target;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t path[MAX_PATH] = {};
    if (SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH))) {
      target = path;
    }
    file->Release();
  }
  link->Release();
  return target;
}

// A control anywhere inside `parent` of that class whose text, without its access key's `&`, is
// `text`.
HWND find_child(HWND parent, const std::wstring& window_class, const std::wstring& text) {
  struct Search {
    const std::wstring& window_class;
    const std::wstring& text;
    HWND found = nullptr;
  } search{window_class, text};
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM data) -> BOOL {
        auto* into = reinterpret_cast<Search*>(data);
        std::wstring shown = testing::window_text(child);
        std::erase(shown, L'&');
        if (testing::class_of(child) != into->window_class || shown != into->text) return TRUE;
        into->found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct Ran {
  std::optional<DWORD> status;
  std::string output;
};

// Runs a command line to its end and the end of every process it started.
Ran run(const std::wstring& command_line) {
  LaunchedProgram program(command_line);
  if (program.start_error()) return {std::nullopt, "cannot start: " + std::to_string(*program.start_error())};
  Ran done;
  done.status = program.wait(120s);
  done.output = program.output();
  return done;
}

bool same_path(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    local_ = known_folder(FOLDERID_LocalAppData);
    ASSERT_FALSE(local_.empty());
    folder_ = local_ + L"\\Programs\\" + kProduct;
    exe_ = folder_ + L"\\" + to_wide(TIDEWELL_EXE_NAME);
    shortcut_ = known_folder(FOLDERID_Programs) + L"\\" + kProduct + L".lnk";
    web_view_data_ = local_ + L"\\" + kProduct;
    state_data_ = local_ + L"\\" + kIdentifier;
    // Each test starts with nothing of ours there, as a user's first install does.
    ASSERT_FALSE(exists(folder_));
    ASSERT_FALSE(registry_key_exists(HKEY_CURRENT_USER, kUninstallKey));
  }

  void TearDown() override {
    // Whatever a failed test left, so the next starts clean.
    if (exists(folder_ + L"\\uninstall.exe")) {
      run(L"\"" + folder_ + L"\\uninstall.exe\" /S /REMOVEDATA _?=" + folder_);
      DeleteFileW((folder_ + L"\\uninstall.exe").c_str());
      RemoveDirectoryW(folder_.c_str());
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, kSchemeKey.c_str());
    RegDeleteTreeW(HKEY_CURRENT_USER, kAppUserModelIdKey.c_str());
    remove_folder_tree(web_view_data_);
    remove_folder_tree(state_data_);
    CoUninitialize();
  }

  Ran install() { return run(L"\"" + setup_path() + L"\" /S"); }

  // What a silent install leaves: the four files, the shortcut to the program, and the programs
  // list's entry with what Windows reads from it; nothing for the machine.
  void expect_installed() {
    for (const wchar_t* name : {L"WebView2Loader.dll", L"tidewell.png", L"uninstall.exe"}) {
      EXPECT_TRUE(exists(folder_ + L"\\" + name)) << to_utf8(name);
    }
    ASSERT_TRUE(exists(exe_));
    EXPECT_TRUE(same_path(shortcut_target(shortcut_), exe_)) << to_utf8(shortcut_target(shortcut_));

    const std::wstring uninstaller = L"\"" + folder_ + L"\\uninstall.exe\"";
    const struct {
      const wchar_t* name;
      std::wstring value;
    } texts[] = {
        {L"DisplayName", kProduct},
        {L"DisplayVersion", to_wide(TIDEWELL_VERSION_TEXT)},
        {L"Publisher", to_wide(TIDEWELL_PUBLISHER)},
        {L"InstallLocation", folder_},
        {L"DisplayIcon", exe_ + L",0"},
        {L"UninstallString", uninstaller},
        {L"QuietUninstallString", uninstaller + L" /S"},
    };
    for (const auto& [name, value] : texts) {
      EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kUninstallKey, name), std::optional<std::wstring>(value))
          << to_utf8(name);
    }
    EXPECT_EQ(read_number(HKEY_CURRENT_USER, kUninstallKey, L"NoModify"), std::optional<DWORD>(1));
    EXPECT_EQ(read_number(HKEY_CURRENT_USER, kUninstallKey, L"NoRepair"), std::optional<DWORD>(1));
    // In KiB: what the four files take.
    const unsigned long long bytes = file_size(exe_) + file_size(folder_ + L"\\WebView2Loader.dll") +
                                     file_size(folder_ + L"\\tidewell.png") + file_size(folder_ + L"\\uninstall.exe");
    EXPECT_EQ(read_number(HKEY_CURRENT_USER, kUninstallKey, L"EstimatedSize"),
              std::optional<DWORD>(static_cast<DWORD>(bytes / 1024)));
    EXPECT_FALSE(registry_key_exists(HKEY_LOCAL_MACHINE, kUninstallKey));
  }

  // What the program writes for the user at run time: its profile and remembered window, the
  // application user model ID's registration, and the scheme, registered by the backend's own
  // code as the program does at start-up (without the runtime it stops before that).
  void use_the_program(const std::string& scheme_executable) {
    ASSERT_TRUE(CreateDirectoryW(web_view_data_.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((web_view_data_ + L"\\WebView2").c_str(), nullptr));
    ASSERT_TRUE(write_file(web_view_data_ + L"\\WebView2\\Local State", "{}"));
    ASSERT_TRUE(CreateDirectoryW(state_data_.c_str(), nullptr));
    ASSERT_TRUE(write_file(state_data_ + L"\\window-state", "width=1200\n"));
    ASSERT_TRUE(testing::set_registry_text(HKEY_CURRENT_USER, kAppUserModelIdKey, L"DisplayName", kProduct));
    const Result<Registration> registered =
        register_scheme(TIDEWELL_URL_SCHEME, TIDEWELL_IDENTIFIER, scheme_executable);
    ASSERT_TRUE(registered) << registered.error();
  }

  std::wstring local_, folder_, exe_, shortcut_, web_view_data_, state_data_;
};

// Whether this system has the WebView2 runtime, registered as the installer looks for it. A Wine
// prefix has none; the tests of its absence do not run where it is there.
bool runtime_registered() {
  for (const auto& [root, prefix] :
       {std::pair{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\"}, std::pair{HKEY_CURRENT_USER, L"Software\\"}}) {
    const std::optional<std::wstring> version = read_registry_text(root, prefix + kRuntimeClient, L"pv");
    if (version && !version->empty() && *version != L"0.0.0.0") return true;
  }
  return false;
}

bool notes_missing_runtime(const std::string& output) {
  return output.find("needs the Microsoft Edge WebView2 Runtime, which is not installed") != std::string::npos &&
         output.find("https://developer.microsoft.com/microsoft-edge/webview2/") != std::string::npos;
}

struct UninstallCase {
  const char* name;
  // Added to the entry's QuietUninstallString.
  const wchar_t* switches;
  // The scheme opens this install's program, or another install's.
  bool scheme_is_this_installs;
  bool data_removed;
};

void PrintTo(const UninstallCase& c, std::ostream* out) { *out << c.name; }

class Uninstall : public Installer, public ::testing::WithParamInterface<UninstallCase> {};

TEST_P(Uninstall, LeavesNothingOfOursAndTheUsersDataOnlyWhenAsked) {
  const UninstallCase& c = GetParam();
  const Ran installed = install();
  ASSERT_EQ(installed.status, std::optional<DWORD>(0)) << installed.output;
  expect_installed();
  const std::string other_install = "C:\\Other\\" + std::string(TIDEWELL_PRODUCT_NAME) + "\\tidewell.exe";
  use_the_program(c.scheme_is_this_installs ? to_utf8(exe_) : other_install);

  // As Windows's list of programs runs it: the uninstaller copies itself to the temporary folder,
  // starts the copy and ends; the job waits for the copy too.
  const std::optional<std::wstring> quiet =
      read_registry_text(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString");
  ASSERT_TRUE(quiet);
  const Ran uninstalled = run(*quiet + c.switches);
  ASSERT_EQ(uninstalled.status, std::optional<DWORD>(0)) << uninstalled.output;

  EXPECT_FALSE(exists(folder_)) << ::testing::PrintToString(folder_entries(folder_));
  EXPECT_FALSE(exists(shortcut_));
  EXPECT_FALSE(registry_key_exists(HKEY_CURRENT_USER, kUninstallKey));
  EXPECT_FALSE(registry_key_exists(HKEY_CURRENT_USER, kAppUserModelIdKey));
  EXPECT_EQ(registry_key_exists(HKEY_CURRENT_USER, kSchemeKey), !c.scheme_is_this_installs);
  if (!c.scheme_is_this_installs) {
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, kSchemeKey + L"\\shell\\open\\command", nullptr),
              std::optional<std::wstring>(L"\"" + to_wide(other_install) + L"\" \"%1\""));
  }
  EXPECT_EQ(exists(web_view_data_ + L"\\WebView2\\Local State"), !c.data_removed);
  EXPECT_EQ(exists(state_data_ + L"\\window-state"), !c.data_removed);
  EXPECT_EQ(exists(web_view_data_), !c.data_removed);
  EXPECT_EQ(exists(state_data_), !c.data_removed);
}

INSTANTIATE_TEST_SUITE_P(Installer, Uninstall,
                         ::testing::Values(UninstallCase{"ByDefaultKeepsTheUsersData", L"", true, false},
                                           UninstallCase{"WithRemoveDataRemovesIt", L" /REMOVEDATA", true, true},
                                           UninstallCase{"KeepsTheSchemeOfAnotherInstall", L"", false, false}),
                         [](const ::testing::TestParamInfo<UninstallCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Installer, TheInstalledProgramStartsAndSaysTheRuntimeIsMissing) {
  if (runtime_registered()) GTEST_SKIP() << "this system has the WebView2 runtime";
  const Ran installed = install();
  ASSERT_EQ(installed.status, std::optional<DWORD>(0)) << installed.output;

  // From the installed folder, as the shortcut starts it: with the loader beside it, it finds no
  // runtime in this prefix.
  {
    LaunchedProgram program(L"\"" + exe_ + L"\"");
    ASSERT_FALSE(program.start_error());
    const HWND box = program.wait_for_message_box(60s);
    ASSERT_NE(box, nullptr) << program.output();
    EXPECT_EQ(testing::window_text(box), kProduct);
    const std::string text = to_utf8(testing::message_box_text(box));
    EXPECT_NE(text.find("Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
    // Not the loader: it was installed beside the program.
    EXPECT_EQ(text.find("WebView2Loader.dll"), std::string::npos) << text;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(program.wait(30s), std::optional<DWORD>(101));
  }

  // The uninstaller run in place (NSIS's _?= switch), as a script that waits for it would: all of
  // ours goes but the running uninstaller itself.
  const Ran uninstalled = run(L"\"" + folder_ + L"\\uninstall.exe\" /S _?=" + folder_);
  ASSERT_EQ(uninstalled.status, std::optional<DWORD>(0)) << uninstalled.output;
  EXPECT_EQ(folder_entries(folder_), std::vector<std::wstring>{L"uninstall.exe"});
  EXPECT_FALSE(exists(shortcut_));
  EXPECT_FALSE(registry_key_exists(HKEY_CURRENT_USER, kUninstallKey));
}

// With Tidewell running from the installed folder (beside the stand-in runtime, so it runs as it
// would with the real one): an install over it closes it and replaces every file, and so does the
// uninstaller, which removes them; neither shows or ends with an error.
TEST_F(Installer, ClosesARunningTidewellAndReplacesOrRemovesEveryFile) {
  const Ran installed = install();
  ASSERT_EQ(installed.status, std::optional<DWORD>(0)) << installed.output;
  const std::wstring loader = folder_ + L"\\WebView2Loader.dll";
  const std::string real_loader = testing::read_file(loader);
  ASSERT_FALSE(real_loader.empty());
  const std::wstring standin = testing::test_binary_folder() + L"standin\\WebView2Loader.dll";
  const auto start_running = [&] {
    EXPECT_TRUE(CopyFileW(standin.c_str(), loader.c_str(), FALSE)) << GetLastError();
    auto program = std::make_unique<LaunchedProgram>(L"\"" + exe_ + L"\"");
    EXPECT_NE(
        program->wait_for_window([](HWND window) { return testing::class_of(window) == L"tidewell.MainWindow"; }, 60s),
        nullptr)
        << program->output();
    return program;
  };

  auto running = start_running();
  const Ran again = install();
  EXPECT_EQ(again.status, std::optional<DWORD>(0)) << again.output;
  EXPECT_EQ(running->wait(60s), std::optional<DWORD>(0));
  EXPECT_TRUE(testing::read_file(loader) == real_loader) << "the loader was not replaced";
  expect_installed();

  running = start_running();
  const Ran uninstalled = run(L"\"" + folder_ + L"\\uninstall.exe\" /S _?=" + folder_);
  EXPECT_EQ(uninstalled.status, std::optional<DWORD>(0)) << uninstalled.output;
  EXPECT_EQ(running->wait(60s), std::optional<DWORD>(0));
  EXPECT_EQ(folder_entries(folder_), std::vector<std::wstring>{L"uninstall.exe"});
}

// A program that keeps the installed program open and does not go when asked: a silent install
// gives up after its wait with status 2 (an interactive one asks the user to close it and retry),
// never with NSIS's own error about a file it cannot write, and leaves the installed files whole.
TEST_F(Installer, GivesUpWithStatus2WhenTheProgramStaysOpen) {
  const Ran installed = install();
  ASSERT_EQ(installed.status, std::optional<DWORD>(0)) << installed.output;
  const std::string program = testing::read_file(exe_);
  {
    UniqueFileHandle held(CreateFileW(exe_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held) << GetLastError();
    const Ran again = install();
    EXPECT_EQ(again.status, std::optional<DWORD>(2)) << again.output;
    EXPECT_EQ(again.output.find("Error opening file"), std::string::npos) << again.output;
  }
  EXPECT_TRUE(testing::read_file(exe_) == program);
}

// As a user clicks through it: the folder page, then, with no runtime in this prefix, the message
// box naming what is missing and where it comes from, after which the install goes on to the
// finish page, whose offer to start the program is not ticked.
TEST_F(Installer, InteractivelySaysTheRuntimeIsMissingAndGoesOn) {
  if (runtime_registered()) GTEST_SKIP() << "this system has the WebView2 runtime";
  LaunchedProgram setup(L"\"" + setup_path() + L"\"");
  ASSERT_FALSE(setup.start_error());
  // The installer's own window is a dialog without an owner; its message box is owned by it.
  const HWND main = setup.wait_for_window(
      [](HWND window) { return testing::class_of(window) == L"#32770" && GetWindow(window, GW_OWNER) == nullptr; },
      60s);
  ASSERT_NE(main, nullptr) << setup.output();
  ASSERT_NE(find_child(main, L"Button", L"Install"), nullptr);
  PostMessageW(main, WM_COMMAND, IDOK, 0);

  const HWND box = setup.wait_for_window(
      [main](HWND window) { return testing::class_of(window) == L"#32770" && GetWindow(window, GW_OWNER) == main; },
      60s);
  ASSERT_NE(box, nullptr) << setup.output();
  const std::string text = to_utf8(testing::message_box_text(box));
  EXPECT_NE(text.find("is installed, but it needs the Microsoft Edge WebView2 Runtime"), std::string::npos) << text;
  EXPECT_NE(text.find("https://developer.microsoft.com/microsoft-edge/webview2/"), std::string::npos) << text;
  PostMessageW(box, WM_COMMAND, IDOK, 0);

  HWND start_program = nullptr;
  setup.wait_for_window(
      [&](HWND window) {
        start_program = window == main ? find_child(main, L"Button", L"Run " + kProduct) : nullptr;
        return start_program != nullptr && IsWindowVisible(start_program);
      },
      60s);
  ASSERT_NE(start_program, nullptr);
  EXPECT_EQ(SendMessageW(start_program, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_TRUE(exists(exe_));
  EXPECT_TRUE(registry_key_exists(HKEY_CURRENT_USER, kUninstallKey));
  // Finish.
  PostMessageW(main, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(setup.wait(60s), std::optional<DWORD>(0));
}

struct RuntimeCase {
  const char* name;
  // Where the runtime's registration is written, if anywhere, and its "pv".
  HKEY root;
  const wchar_t* key_prefix;
  const wchar_t* version;
  bool noted_missing;
};

void PrintTo(const RuntimeCase& c, std::ostream* out) { *out << c.name; }

class RuntimeNote : public Installer, public ::testing::WithParamInterface<RuntimeCase> {};

// A silent install shows nothing; its standard output says what the interactive one's message box
// would have.
TEST_P(RuntimeNote, NamesTheMissingRuntimeAndWhereItComesFrom) {
  if (runtime_registered()) GTEST_SKIP() << "this system has the WebView2 runtime";
  const RuntimeCase& c = GetParam();
  const std::wstring edge_update =
      c.key_prefix == nullptr ? std::wstring() : std::wstring(c.key_prefix) + L"Microsoft\\EdgeUpdate";
  if (c.version != nullptr) {
    ASSERT_FALSE(registry_key_exists(c.root, edge_update));
    ASSERT_TRUE(testing::set_registry_text(c.root, c.key_prefix + kRuntimeClient, L"pv", c.version));
  }
  struct RemoveKey {
    HKEY root;
    std::wstring key;
    ~RemoveKey() {
      if (!key.empty()) RegDeleteTreeW(root, key.c_str());
    }
  } remove{c.root, c.version != nullptr ? edge_update : std::wstring()};

  const Ran installed = install();
  ASSERT_EQ(installed.status, std::optional<DWORD>(0)) << installed.output;
  EXPECT_EQ(notes_missing_runtime(installed.output), c.noted_missing) << installed.output;
  // The install goes on either way.
  EXPECT_TRUE(exists(exe_));
  EXPECT_TRUE(registry_key_exists(HKEY_CURRENT_USER, kUninstallKey));
}

INSTANTIATE_TEST_SUITE_P(
    Installer, RuntimeNote,
    ::testing::Values(RuntimeCase{"NotRegistered", HKEY_CURRENT_USER, nullptr, nullptr, true},
                      RuntimeCase{"ForTheUser", HKEY_CURRENT_USER, L"Software\\", L"131.0.2903.86", false},
                      RuntimeCase{"ForTheMachine", HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\", L"131.0.2903.86",
                                  false},
                      RuntimeCase{"RemovedLeavesZeros", HKEY_CURRENT_USER, L"Software\\", L"0.0.0.0", true},
                      RuntimeCase{"EmptyVersion", HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\", L"", true}),
    [](const ::testing::TestParamInfo<RuntimeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidewell::platform::win32
