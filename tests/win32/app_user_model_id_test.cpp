// The application user model ID: the process's own, read back as the system keeps it, and its
// registration for the user in the real registry, under an ID of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/notifications/app_user_model_id.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using testing::read_registry_text;
using testing::registry_last_write;
using testing::unique_name;

// The path IconUri must hold after every case. It has the form that the icon test at the end of
// the file expects for an executable in the same folder.
constexpr char kIcon[] = "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tidewell\\tidewell.png";

// Writes one value under the current user's key, making the key first if it is not there.
// ASSERT_EQ may stand here only because the function returns void, and a failure leaves this
// function, not the test that called it.
void set_value(const std::string& key, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
  UniqueRegistryKey opened;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, to_wide(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                            nullptr, opened.out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(opened.get(), name, 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
}

void set_text(const std::string& key, const wchar_t* name, const std::wstring& text) {
  // The registry counts bytes and wants the terminating null included: "Tidewell" is (8 + 1) * 2 =
  // 18 bytes.
  set_value(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

TEST(AppUserModelIdRegistration, WritesWhatIsMissingOrWrongAndLeavesTheRightAlone) {
  struct Case {
    const char* name;
    // Runs before the registration, with the key of the case's own ID. The lambdas hold the icon
    // by reference, which works because it is declared before the table and outlives it.
    std::function<void(const std::string& key)> before;  // what the user's registry holds first
    Registration expected;
  };
  const std::wstring icon = to_wide(kIcon);
  const Case cases[] = {
      {"nothing there", [](const std::string&) {}, Registration::Written},
      {"already right",
       [&](const std::string& key) {
         set_text(key, L"DisplayName", L"Tidewell");
         set_text(key, L"IconUri", icon);
       },
       Registration::AlreadyThere},
      {"right, beside values of others",
       [&](const std::string& key) {
         set_text(key, L"DisplayName", L"Tidewell");
         set_text(key, L"IconUri", icon);
         set_text(key, L"IconBackgroundColor", L"FF00A0E0");
       },
       Registration::AlreadyThere},
      {"an icon of an older install",
       [&](const std::string& key) {
         set_text(key, L"DisplayName", L"Tidewell");
         set_text(key, L"IconUri", L"C:\\Old\\tidewell.png");
       },
       Registration::Written},
      {"the name missing", [&](const std::string& key) { set_text(key, L"IconUri", icon); }, Registration::Written},
      {"the name as a number",
       [&](const std::string& key) {
         // The right name with the wrong type: a value that merely exists is not enough, it has to
         // be text, and the registration must replace the number.
         const DWORD number = 1;
         set_value(key, L"DisplayName", REG_DWORD, &number, sizeof number);
         set_text(key, L"IconUri", icon);
       },
       Registration::Written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh ID for each case keeps values of one case, or of an installed program, from deciding
    // the result of another.
    const std::string id = unique_name("app.tidewell.desktop.test");
    const std::string key = "Software\\Classes\\AppUserModelId\\" + id;
    c.before(key);
    // Taken after the case's own values are written, so that only the registration can move the
    // time from here on.
    const FILETIME before = registry_last_write(HKEY_CURRENT_USER, to_wide(key));
    Sleep(20);  // a rewrite would then carry a later time
    const Result<Registration> registered = register_app_user_model_id(id, "Tidewell", kIcon);
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_EQ(registered.value(), c.expected);
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(key), L"DisplayName"), L"Tidewell");
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(key), L"IconUri"), icon);
    const FILETIME after = registry_last_write(HKEY_CURRENT_USER, to_wide(key));
    // The returned value alone would not show a needless write, since the texts read the same
    // afterwards; the key's unchanged time does. Only these cases compare times, as the others are
    // expected to write.
    if (c.expected == Registration::AlreadyThere) {
      EXPECT_EQ(CompareFileTime(&before, &after), 0);
    }
    // The name is a plain char pointer, so one side has to be a std::string for == to compare the
    // text and not the addresses.
    if (c.name == std::string("right, beside values of others")) {
      EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(key), L"IconBackgroundColor"), L"FF00A0E0");
    }
    // Once written, a second start finds it right.
    EXPECT_EQ(register_app_user_model_id(id, "Tidewell", kIcon).value(), Registration::AlreadyThere);
    // Takes away the key with its values, so that a passing run leaves nothing in the user's
    // registry.
    RegDeleteTreeW(HKEY_CURRENT_USER, to_wide(key).c_str());
  }
}

// Wine's shell32 takes the ID (a stub answering S_OK) but cannot give it back: its
// GetCurrentProcessExplicitAppUserModelID answers E_NOTIMPL. Windows gives back what was set.
TEST(AppUserModelId, TheProcessKeepsTheIdItSet) {
  // The ID belongs to the whole process and not to this test, so it remains set for tests that run
  // later in the same program.
  const Status set = use_app_user_model_id("app.tidewell.desktop");
  ASSERT_TRUE(set) << set.error();
  const Result<std::string> read = current_app_user_model_id();
  if (testing::running_under_wine()) {
    ASSERT_FALSE(read);
    // 0x80004001 is E_NOTIMPL, so this also checks that the error text carries the system's code
    // in hexadecimal.
    EXPECT_EQ(read.error(), "cannot read the application user model ID (0x80004001)");
  } else {
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), "app.tidewell.desktop");
  }
}

TEST(AppUserModelId, TheToastIconIsBesideTheExecutable) {
  struct Case {
    const char* executable;
    const char* icon;
  };
  const Case cases[] = {
      {"C:\\Users\\Ada\\AppData\\Local\\Programs\\Tidewell\\tidewell.exe",
       "C:\\Users\\Ada\\AppData\\Local\\Programs\\Tidewell\\tidewell.png"},
      {"\\\\?\\C:\\a long path\\tidewell.exe", "\\\\?\\C:\\a long path\\tidewell.png"},
      {"tidewell.exe", "tidewell.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(toast_icon_path(c.executable), c.icon) << c.executable;
}

}  // namespace
}  // namespace tidewell::platform::win32
