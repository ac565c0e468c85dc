/*
 * Checks when a finished download counts as cut short, and that the limits on file names fit
 * together. A message is expected when a length was announced, fewer bytes arrived and the body
 * was not encoded.
 */
#include "downloads/download_end.h"

#include <gtest/gtest.h>

namespace tidewell::downloads {
namespace {

TEST(DownloadEnd, ShortBodiesAreIncomplete) {
  struct Case {
    const char* name;
    std::uint64_t announced;
    std::uint64_t received;
    const char* encoding;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"whole", 1000, 1000, "", std::nullopt},
      {"cut off", 1000, 400, "", "the connection closed after 400 of 1000 bytes"},
      {"nothing received", 10, 0, "", "the connection closed after 0 of 10 bytes"},
      {"no length announced", 0, 400, "", std::nullopt},
      {"more than announced", 10, 12, "", std::nullopt},
      {"identity is no encoding", 1000, 400, "Identity", "the connection closed after 400 of 1000 bytes"},
      {"a compressed body counts encoded bytes", 1000, 400, "gzip", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(download_incomplete(c.announced, c.received, c.encoding), c.expected) << c.name;
}

TEST(DownloadEnd, TheDestinationLeavesRoomForThePartialFile) {
  // Exact equality ties the three constants together: a name of the greatest length plus the
  // suffix lands on the limit, with nothing wasted and nothing over.
  EXPECT_EQ(kLongestDownloadName + kPartialDownloadSuffix.size(), kLongestFileName);
}

}  // namespace
}  // namespace tidewell::downloads
