// Opening links and files through ShellExecuteEx, with a stand-in program registered as the
// handler of a scheme and a file type of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/navigation/url_opener.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using namespace std::chrono_literals;
using win32::testing::ClassesRoot;
using win32::testing::pump_messages_until;
using win32::testing::read_file;
using win32::testing::set_registry_text;
using win32::testing::TemporaryFolder;
using win32::testing::test_binary_folder;
using win32::testing::test_classes_root;
using win32::testing::unique_name;

// The stand-in program handles a scheme and a file type of this test's own while it runs, and
// writes what it was opened with to a file.
class UrlOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring command = L"\"" + test_binary_folder() + L"" TIDEWELL_RECORD_ARGUMENTS L"\" \"%1\"";
    const ClassesRoot classes = test_classes_root();
    root_ = classes.root;
    scheme_key_ = classes.prefix + scheme_;
    type_key_ = classes.prefix + L"." + extension_;
    program_key_ = classes.prefix + program_id_;
    ASSERT_TRUE(set_registry_text(root_, scheme_key_, nullptr, L"URL:test protocol"));
    ASSERT_TRUE(set_registry_text(root_, scheme_key_, L"URL Protocol", L""));
    ASSERT_TRUE(set_registry_text(root_, scheme_key_ + L"\\shell\\open\\command", nullptr, command));
    ASSERT_TRUE(set_registry_text(root_, type_key_, nullptr, program_id_));
    ASSERT_TRUE(set_registry_text(root_, program_key_ + L"\\shell\\open\\command", nullptr, command));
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
