// Opening links and files through ShellExecuteEx, with a stand-in program registered as the
// handler of a scheme and a file type of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/url_opener.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using namespace std::chrono_literals;
using win32::testing::pump_messages_until;
using win32::testing::read_file;
using win32::testing::running_under_wine;
using win32::testing::TemporaryFolder;
using win32::testing::test_binary_folder;
using win32::testing::unique_name;

bool set_default_value(HKEY root, const std::wstring& key, const std::wstring& data) {
  win32::UniqueRegistryKey opened;
  if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.out(), nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  return RegSetValueExW(opened.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool set_empty_value(HKEY root, const std::wstring& key, const wchar_t* name) {
  win32::UniqueRegistryKey opened;
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_SET_VALUE, opened.out()) != ERROR_SUCCESS) return false;
  return RegSetValueExW(opened.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)) ==
         ERROR_SUCCESS;
}

// The stand-in program handles a scheme and a file type of this test's own while it runs, and
// writes what it was opened with to a file.
class UrlOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring command = L"\"" + test_binary_folder() + L"" TIDEWELL_RECORD_ARGUMENTS L"\" \"%1\"";
    // Windows finds the user's classes through HKEY_CLASSES_ROOT; Wine's HKEY_CLASSES_ROOT holds
    // the machine's classes alone, so there they go to the machine (Wine's user may write it).
    const std::wstring classes = running_under_wine() ? L"" : L"Software\\Classes\\";
    root_ = running_under_wine() ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
    scheme_key_ = classes + scheme_;
    type_key_ = classes + L"." + extension_;
    program_key_ = classes + program_id_;
    ASSERT_TRUE(set_default_value(root_, scheme_key_, L"URL:test protocol"));
    ASSERT_TRUE(set_empty_value(root_, scheme_key_, L"URL Protocol"));
    ASSERT_TRUE(set_default_value(root_, scheme_key_ + L"\\shell\\open\\command", command));
    ASSERT_TRUE(set_default_value(root_, type_key_, program_id_));
    ASSERT_TRUE(set_default_value(root_, program_key_ + L"\\shell\\open\\command", command));
    SetEnvironmentVariableW(L"TIDEWELL_TEST_RECORD", record_.c_str());
  }

  void TearDown() override {
    SetEnvironmentVariableW(L"TIDEWELL_TEST_RECORD", nullptr);
    RegDeleteTreeW(root_, scheme_key_.c_str());
    RegDeleteTreeW(root_, type_key_.c_str());
    RegDeleteTreeW(root_, program_key_.c_str());
  }

  // What the stand-in program was opened with, once it has written it.
  std::string opened_with() {
    std::string recorded;
    pump_messages_until(
        [&] {
          recorded = read_file(record_);
          return !recorded.empty();
        },
        30s);
    return recorded;
  }

  TemporaryFolder folder_;
  const std::wstring scheme_ = win32::to_wide(unique_name("tidewell-test-open"));
  const std::wstring extension_ = win32::to_wide(unique_name("tidewelltest"));
  const std::wstring program_id_ = L"Tidewell.Test." + extension_;
  const std::wstring record_ = folder_.path() + L"\\opened-with.txt";
  HKEY root_ = nullptr;
  std::wstring scheme_key_;
  std::wstring type_key_;
  std::wstring program_key_;
};

TEST_F(UrlOpener, OpensALinkWithItsSchemesHandler) {
  const std::string link = win32::to_utf8(scheme_) + "://auth/?code=a%20b&x=1";
  const Status opened = open_uri_externally(link);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened_with(), link + "\n");
}

TEST_F(UrlOpener, OpensAFileWithItsTypesHandler) {
  // A name with a space and a character beyond Latin-1, as a download may have.
  const std::string path = folder_.utf8() + "\\r\xc3\xa9sum\xc3\xa9 2026." + win32::to_utf8(extension_);
  std::ofstream(win32::to_wide(path).c_str()) << "saved";
  const Status opened = open_path_externally(path);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened_with(), path + "\n");
}

TEST_F(UrlOpener, FailuresComeBackAsErrorsWithTheSystemsText) {
  struct Case {
    std::string name;
    std::string path;
  };
  const Case cases[] = {
      {"a file that is not there", folder_.utf8() + "\\missing." + win32::to_utf8(extension_)},
      {"a file type nothing opens", folder_.utf8() + "\\data." + unique_name("nohandler")},
  };
  std::ofstream(win32::to_wide(cases[1].path).c_str()) << "saved";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Status opened = open_path_externally(c.path);
    ASSERT_FALSE(opened);
    EXPECT_NE(opened.error().find("cannot open " + c.path + ": "), std::string::npos) << opened.error();
  }
  EXPECT_TRUE(read_file(record_).empty());
}

}  // namespace
}  // namespace tidewell::platform
