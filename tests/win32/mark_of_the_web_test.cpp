// The mark of the web on a saved download: written into its Zone.Identifier stream where the file
// system keeps streams (NTFS), refused where it keeps none. Wine's file system keeps none: there
// the refusal is what runs, and the text is checked through the same writer into a plain file.

#include "win32/downloads/mark_of_the_web.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "downloads/mark_of_the_web.h"
#include "platform/downloads/download_files.h"
#include "win32/common/long_path.h"
#include "win32/common/text.h"
#include "win32/common/whole_file.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using testing::folder_entries;
using testing::keeps_streams;
using testing::read_file;
using testing::running_under_wine;
using testing::TemporaryFolder;

TEST(MarkOfTheWeb, GoesIntoTheDownloadsZoneIdentifierStreamOrIsRefusedWhole) {
  TemporaryFolder folder;
  const std::string path = folder.utf8() + "\\invite.ics";
  ASSERT_EQ(claim_new_file(path).value(), downloads::PathClaim::Claimed);
  const std::string text =
      downloads::zone_identifier_text("https://app.example/files/invite.ics", "https://app.example/calendar");
  const Status marked = write_mark_of_the_web(path, text);
  if (keeps_streams(folder.path())) {
    ASSERT_TRUE(marked) << marked.error();
    EXPECT_EQ(read_file(long_path(to_wide(path)) + L":Zone.Identifier"), text);
    EXPECT_EQ(read_file(to_wide(path)), "") << "the file's own content is untouched";
  } else {
    // Wine reports its drives as NTFS without FILE_NAMED_STREAMS, and a stream's name there would
    // make a file of that name beside the download.
    EXPECT_TRUE(running_under_wine()) << "a Windows test folder on a drive without streams";
    ASSERT_FALSE(marked);
    EXPECT_NE(marked.error().find("keeps no alternate streams"), std::string::npos) << marked.error();
  }
  // Nothing beside the download in either case.
  EXPECT_EQ(folder_entries(folder.path()), std::vector<std::wstring>{L"invite.ics"});
}

TEST(MarkOfTheWeb, AMissingFileIsNotCreatedByItsMark) {
  TemporaryFolder folder;
  const std::string path = folder.utf8() + "\\gone.ics";
  const Status marked = write_mark_of_the_web(path, "[ZoneTransfer]\r\nZoneId=3\r\n");
  ASSERT_FALSE(marked);
  EXPECT_NE(marked.error().find("(2)"), std::string::npos) << marked.error();  // ERROR_FILE_NOT_FOUND
  EXPECT_EQ(GetFileAttributesW(to_wide(path).c_str()), INVALID_FILE_ATTRIBUTES);
}

// The writer the mark goes through, into a plain file, byte for byte (no newline translation, no
// byte order mark), replacing what was there.
TEST(MarkOfTheWeb, TheWriterPutsTheTextAsItIs) {
  TemporaryFolder folder;
  const std::wstring path = folder.path() + L"\\invite.ics.Zone.Identifier";
  const std::string text =
      downloads::zone_identifier_text("blob:https://app.example/6f1c", "https://app.example/calendar");
  ASSERT_TRUE(write_whole_file(path, std::string(200, 'x'), Durability::Written, "the mark"));
  ASSERT_TRUE(write_whole_file(long_path(path), text, Durability::Written, "the mark"));
  EXPECT_EQ(read_file(path), "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://app.example/calendar\r\n");
  EXPECT_FALSE(write_whole_file(folder.path() + L"\\missing\\x", text, Durability::Written, "the mark"));
}

}  // namespace
}  // namespace tidewell::platform::win32
