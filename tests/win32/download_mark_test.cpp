// Where the mark of the web goes on: a completed download is marked before the shell hears that
// it completed, since the shell may open it at once; one that cannot be marked is reported as not
// to be opened unasked. Through the SDK fakes, on a real file.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "platform/downloads/download_files.h"
#include "platform/window_settings.h"
#include "sdk_fakes.h"
#include "win32/common/long_path.h"
#include "win32/common/text.h"
#include "win32/downloads/download_starting.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using testing::FakeDownloadOperation;
using testing::FakeDownloadStarting;
using testing::read_file;
using testing::TemporaryFolder;

TEST(DownloadMark, ACompletedDownloadIsMarkedBeforeTheShellHearsOfIt) {
  TemporaryFolder folder;
  const std::string destination = folder.utf8() + "\\report.pdf";
  const bool keeps_streams = testing::keeps_streams(folder.path());
  const std::wstring stream = long_path(to_wide(destination)) + L":Zone.Identifier";

  struct Heard {
    bool success;
    bool may_open_unasked;
    std::string mark;  // the stream's text when the shell heard of the end
  };
  std::vector<Heard> heard;
  WindowSettings settings;
  settings.download = [&](DownloadEvent& event) {
    if (auto* started = std::get_if<DownloadStarted>(&event)) {
      started->destination = destination;
      return claim_new_file(destination).value() == downloads::PathClaim::Claimed;
    }
    const auto& end = std::get<DownloadFinished>(event);
    heard.push_back({end.success, end.may_open_unasked, keeps_streams ? read_file(stream) : ""});
    return true;
  };
  FakeDownloadOperation operation(L"https://app.tidewell.test/files/report.pdf");
  {
    FakeDownloadStarting args(operation, L"C:\\Users\\u\\Downloads\\report.pdf");
    on_download_starting(settings, 1, "https://app.tidewell.test/calendar", &args, [](std::function<void()> job) {
      job();
      return true;
    });
  }
  operation.end(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE,
                to_wide(destination));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].success);
  if (keeps_streams) {
    EXPECT_TRUE(heard[0].may_open_unasked);
    EXPECT_EQ(heard[0].mark,
              "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://app.tidewell.test/calendar\r\n"
              "HostUrl=https://app.tidewell.test/files/report.pdf\r\n");
  } else {
    // Wine: no streams, so no mark; the file stays, and the shell is told not to open it unasked.
    EXPECT_FALSE(heard[0].may_open_unasked);
    EXPECT_NE(GetFileAttributesW(to_wide(destination).c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

TEST(DownloadMark, AFailedDownloadIsNotMarked) {
  TemporaryFolder folder;
  const std::string destination = folder.utf8() + "\\report.pdf";
  std::vector<DownloadFinished> heard;
  WindowSettings settings;
  settings.download = [&](DownloadEvent& event) {
    if (auto* started = std::get_if<DownloadStarted>(&event)) {
      started->destination = destination;
      return true;
    }
    heard.push_back(std::get<DownloadFinished>(event));
    return true;
  };
  FakeDownloadOperation operation(L"https://app.tidewell.test/files/report.pdf");
  {
    FakeDownloadStarting args(operation, L"C:\\Users\\u\\Downloads\\report.pdf");
    on_download_starting(settings, 2, "https://app.tidewell.test/calendar", &args, [](std::function<void()> job) {
      job();
      return true;
    });
  }
  operation.end(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED, L"");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0].success);
  // No file was made for it by a stream opened on its name.
  EXPECT_EQ(GetFileAttributesW(to_wide(destination).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace tidewell::platform::win32
