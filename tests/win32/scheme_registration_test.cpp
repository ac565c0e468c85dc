// The scheme's registration in the real registry, under a scheme name of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "deep_links/deep_links.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/deep_links/scheme_registration.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using testing::read_registry_text;
using testing::registry_last_write;
using testing::running_under_wine;
using testing::unique_name;

// The expected strings below spell these two values out again. The path has spaces in it, so an
// open command written without quotes around it would not match.
constexpr char kIdentifier[] = "app.tidewell.desktop";
constexpr char kExecutable[] = "C:\\Program Files\\Tidewell\\tidewell.exe";

// Each test registers a scheme of its own and removes it again.
class SchemeRegistration : public ::testing::Test {
 protected:
  // GoogleTest runs this even when an ASSERT has left the test early, so a failed test leaves no
  // scheme behind. The result is ignored, as a test may have failed before it registered anything.
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, to_wide(key_).c_str()); }

  // Declared before key_, which is built from it: members are initialised in the order they are
  // declared.
  const std::string scheme_ = unique_name("tidewell-test");
  const std::string key_ = "Software\\Classes\\" + scheme_;
};

TEST_F(SchemeRegistration, WritesTheValuesThatOpenLinksWithTheExecutable) {
  Result<Registration> registered = register_scheme(scheme_, kIdentifier, kExecutable);
  ASSERT_TRUE(registered) << registered.error();
  EXPECT_EQ(registered.value(), Registration::Written);
  struct Expected {
    std::string key;
    std::string name;
    std::wstring data;
  };
  // An empty name is the key's default value. The quotes around %1 keep a link that contains a
  // space together as one argument.
  const Expected expected[] = {
      {key_, "", L"URL:app.tidewell.desktop protocol"},
      {key_, "URL Protocol", L""},
      {key_ + "\\DefaultIcon", "", L"C:\\Program Files\\Tidewell\\tidewell.exe,0"},
      {key_ + "\\shell\\open\\command", "", L"\"C:\\Program Files\\Tidewell\\tidewell.exe\" \"%1\""},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key + " " + e.name);
    // A value that is absent reads as nullopt, which differs from L"", so the empty "URL Protocol"
    // must really be there to pass.
    EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(e.key), to_wide(e.name).c_str()), e.data);
  }
}

TEST_F(SchemeRegistration, LeavesARegistrationOfThisExecutableAlone) {
  ASSERT_EQ(register_scheme(scheme_, kIdentifier, kExecutable).value(), Registration::Written);
  const std::string command_key = key_ + "\\shell\\open\\command";
  // Setting a value moves its key's last write time even when the data is the same, so equal times
  // show that the command key was not written at all, which reading the text back could not.
  const FILETIME before = registry_last_write(HKEY_CURRENT_USER, to_wide(command_key));
  Sleep(50);  // a rewrite would then carry a later time

  Result<Registration> again = register_scheme(scheme_, kIdentifier, kExecutable);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), Registration::AlreadyThere);
  const FILETIME after = registry_last_write(HKEY_CURRENT_USER, to_wide(command_key));
  EXPECT_EQ(CompareFileTime(&before, &after), 0);
}

TEST_F(SchemeRegistration, RewritesARegistrationOfAnotherExecutable) {
  // The path goes into both the command and the icon, so both are read back after the second call.
  ASSERT_EQ(register_scheme(scheme_, kIdentifier, "C:\\Old\\tidewell.exe").value(), Registration::Written);
  ASSERT_EQ(register_scheme(scheme_, kIdentifier, kExecutable).value(), Registration::Written);
  EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(key_ + "\\shell\\open\\command"), L""),
            L"\"C:\\Program Files\\Tidewell\\tidewell.exe\" \"%1\"");
  EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(key_ + "\\DefaultIcon"), L""),
            L"C:\\Program Files\\Tidewell\\tidewell.exe,0");
}

TEST_F(SchemeRegistration, RepairsAPartlyMissingRegistration) {
  ASSERT_EQ(register_scheme(scheme_, kIdentifier, kExecutable).value(), Registration::Written);
  UniqueRegistryKey key;
  // Deleting a value needs KEY_SET_VALUE and no more.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, to_wide(key_).c_str(), 0, KEY_SET_VALUE, key.out()), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key.get(), L"URL Protocol"), ERROR_SUCCESS);
  // The command still names this executable here. Written, not AlreadyThere, shows that a matching
  // command alone does not count as a complete registration.
  EXPECT_EQ(register_scheme(scheme_, kIdentifier, kExecutable).value(), Registration::Written);
  EXPECT_EQ(read_registry_text(HKEY_CURRENT_USER, to_wide(key_), L"URL Protocol"), L"");
}

// Windows shows the user's classes merged into HKEY_CLASSES_ROOT, which is where the shell looks
// up a scheme's handler; Wine keeps HKEY_CLASSES_ROOT to the machine's classes alone.
TEST_F(SchemeRegistration, TheMergedClassesViewIsWindowsOnly) {
  // Registering has to succeed on both systems; they differ just in what the merged view then
  // shows.
  ASSERT_EQ(register_scheme(scheme_, kIdentifier, kExecutable).value(), Registration::Written);
  const std::optional<std::wstring> merged = read_registry_text(HKEY_CLASSES_ROOT, to_wide(scheme_), L"");
  if (running_under_wine()) {
    EXPECT_EQ(merged, std::nullopt);
  } else {
    EXPECT_EQ(merged, L"URL:app.tidewell.desktop protocol");
  }
}

TEST(RunningExecutablePath, IsThisTestProgram) {
  Result<std::string> path = running_executable_path();
  ASSERT_TRUE(path) << path.error();
  EXPECT_TRUE(path.value().ends_with("win32_platform_tests.exe")) << path.value();
  // The right ending could still sit on a wrong folder, so the file must also exist at that path.
  EXPECT_NE(GetFileAttributesW(to_wide(path.value()).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tidewell::platform::win32
