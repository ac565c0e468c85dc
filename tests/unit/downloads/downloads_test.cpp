// Download naming and reservations, with the disk played by a set of taken paths.

#include "downloads/downloads.h"
#include "support/decision_printers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tidewell {
namespace {

constexpr std::string_view kFolder = "/home/user/Downloads";

std::string in_folder(std::string_view name) { return std::string(kFolder) + "/" + std::string(name); }

// A disk on which a claim takes a path when nothing is there, as O_CREAT|O_EXCL does.
struct FakeDisk {
  std::set<std::string> taken;
  std::vector<std::string> tried;

  ClaimPath claim() {
    return [this](const std::string& path) -> Result<PathClaim> {
      tried.push_back(path);
      if (!taken.insert(path).second) return PathClaim::Taken;
      return PathClaim::Claimed;
    };
  }
};

TEST(DownloadFileName, OnlyTheLastComponentAndNeverAFolder) {
  struct Case {
    std::string name;
    std::string proposed;
    std::string expected;
  };
  const Case cases[] = {
      {"plain name", "report.pdf", "report.pdf"},
      {"in the Downloads folder", "/home/user/Downloads/report.pdf", "report.pdf"},
      {"in another folder", "/tmp/elsewhere/report.pdf", "report.pdf"},
      {"climbing out of the folder", "../../.bashrc", ".bashrc"},
      {"absolute system path", "/etc/passwd", "passwd"},
      {"empty", "", "download"},
      {"dot", ".", "download"},
      {"dot dot", "..", "download"},
      {"ends in dot dot", "/home/user/Downloads/..", "download"},
      {"ends in dot", "a/.", "download"},
      {"ends in a separator", "/home/user/Downloads/", "download"},
      {"root", "/", "download"},
      {"three dots is a name", "...", "..."},
      {"backslashes are ordinary characters here", "..\\..\\setup.exe", "..\\..\\setup.exe"},
      {"spaces kept", " notes .txt", " notes .txt"},
      {"UTF-8 kept", "caf\xc3\xa9.pdf", "caf\xc3\xa9.pdf"},
      {"invalid UTF-8 replaced", "r\xffport.pdf", "r\xef\xbf\xbdport.pdf"},
      {"invalid byte in the folder is ignored", "/tmp/\xff/a.txt", "a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(download_file_name(c.proposed), c.expected);
  }
}

TEST(DownloadFileName, SplitAtTheLastDotUnlessItIsTheFirstCharacter) {
  struct Case {
    std::string name;
    std::string stem;
    std::string extension;
  };
  const Case cases[] = {
      {"report.pdf", "report", ".pdf"},
      {"archive.tar.gz", "archive.tar", ".gz"},
      {".env", ".env", ""},
      {"README", "README", ""},
      {".config.json", ".config", ".json"},
      {"report.", "report", "."},
      {"a..b", "a.", ".b"},
      {"download", "download", ""},
  };
  for (const Case& c : cases) {
    const FileNameParts parts = split_file_name(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
}

TEST(DownloadFileName, LongNamesAreShortenedKeepingTheExtensionAndWholeCharacters) {
  const std::string e_acute = "\xc3\xa9";      // 2 bytes
  const std::string snowman = "\xe2\x98\x83";  // 3 bytes
  std::string e_acutes;
  for (int i = 0; i < 150; ++i) e_acutes += e_acute;  // 300 bytes
  std::string snowmen;
  for (int i = 0; i < 100; ++i) snowmen += snowman;  // 300 bytes
  struct Case {
    std::string name;
    std::string proposed;
    std::uint64_t n;
    std::size_t longest;
    std::string expected;
  };
  const Case cases[] = {
      {"fits as it is", "report.pdf", 0, 255, "report.pdf"},
      {"exactly the limit", std::string(251, 'a') + ".pdf", 0, 255, std::string(251, 'a') + ".pdf"},
      {"one byte over", std::string(252, 'a') + ".pdf", 0, 255, std::string(251, 'a') + ".pdf"},
      {"the counter fits too", std::string(252, 'a') + ".pdf", 12, 255, std::string(246, 'a') + " (12).pdf"},
      {"no extension", std::string(300, 'a'), 0, 255, std::string(255, 'a')},
      {"no extension, numbered", std::string(300, 'a'), 1, 255, std::string(251, 'a') + " (1)"},
      {"two-byte characters are not cut in two", e_acutes + ".ics", 0, 255, e_acutes.substr(0, 250) + ".ics"},
      {"three-byte characters are not cut in two", snowmen + ".ics", 0, 255, snowmen.substr(0, 249) + ".ics"},
      {"three-byte characters, numbered", snowmen + ".ics", 3, 255, snowmen.substr(0, 246) + " (3).ics"},
      {"a smaller limit leaves room for the web view's partial file", std::string(300, 'a') + ".pdf", 0, 244,
       std::string(240, 'a') + ".pdf"},
      {"an extension that is really part of the name is cut like the rest", "minutes." + std::string(300, 'b'), 0, 255,
       "minutes." + std::string(247, 'b')},
      {"only the last extension is kept", std::string(300, 'a') + ".tar.gz", 0, 255, std::string(252, 'a') + ".gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = numbered_file_name(split_file_name(c.proposed), c.n, c.longest);
    EXPECT_EQ(name, c.expected);
    EXPECT_LE(name.size(), c.longest);
  }
}

TEST(PendingDownloads, ChoosesTheFirstFreeName) {
  struct Reservation {
    DownloadId id;
    std::string path;
  };
  struct Case {
    std::string name;
    std::vector<std::string> on_disk;  // names in the folder before the download
    std::vector<Reservation> pending;  // downloads still running, not yet on disk
    std::string proposed;
    std::string expected;  // name in the folder
  };
  std::vector<std::string> thousand_copies = {"report.pdf"};
  for (int n = 1; n < 1000; ++n) thousand_copies.push_back("report (" + std::to_string(n) + ").pdf");

  const std::vector<Case> cases = {
      {"empty folder", {}, {}, "report.pdf", "report.pdf"},
      {"name and first copy taken", {"report.pdf", "report (1).pdf"}, {}, "report.pdf", "report (2).pdf"},
      {"a gap is filled", {"report.pdf", "report (2).pdf"}, {}, "report.pdf", "report (1).pdf"},
      {"number before the last extension", {"archive.tar.gz"}, {}, "archive.tar.gz", "archive.tar (1).gz"},
      {"dot file", {".env"}, {}, ".env", ".env (1)"},
      {"no extension", {"README"}, {}, "README", "README (1)"},
      {"dot file with an extension", {".config.json"}, {}, ".config.json", ".config (1).json"},
      {"nameless downloads", {"download", "download (1)"}, {}, "download", "download (2)"},
      {"a numbered name numbers again", {"report (1).pdf"}, {}, "report (1).pdf", "report (1) (1).pdf"},
      {"names compare exactly", {"Report.pdf", "REPORT.PDF"}, {}, "report.pdf", "report.pdf"},
      {"no upper bound on the counter", thousand_copies, {}, "report.pdf", "report (1000).pdf"},
      {"reserved by a running download", {}, {{1, in_folder("report.pdf")}}, "report.pdf", "report (1).pdf"},
      {"reserved and on disk together",
       {"report.pdf"},
       {{1, in_folder("report (1).pdf")}, {2, in_folder("report (2).pdf")}},
       "report.pdf",
       "report (3).pdf"},
      {"a reservation spelled with a doubled separator",
       {},
       {{1, "/home/user//Downloads/./report.pdf"}},
       "report.pdf",
       "report (1).pdf"},
      {"a reservation in another folder does not count", {}, {{1, "/tmp/report.pdf"}}, "report.pdf", "report.pdf"},
      {"a long name is shortened, its extension kept",
       {},
       {},
       std::string(300, 'x') + ".pdf",
       std::string(251, 'x') + ".pdf"},
      {"a shortened name numbers within the limit",
       {std::string(251, 'x') + ".pdf"},
       {},
       std::string(300, 'x') + ".pdf",
       std::string(247, 'x') + " (1).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingDownloads pending;
    FakeDisk disk;
    // Earlier downloads reserved their paths without anything on disk yet.
    for (const Reservation& r : c.pending) {
      const size_t slash = r.path.rfind('/');
      auto reserved = pending.reserve(r.id, r.path.substr(0, slash), r.path.substr(slash + 1),
                                      [](const std::string&) -> Result<PathClaim> { return PathClaim::Claimed; });
      ASSERT_TRUE(reserved);
    }
    for (const std::string& name : c.on_disk) disk.taken.insert(in_folder(name));

    auto chosen = pending.reserve(100, kFolder, c.proposed, disk.claim());
    ASSERT_TRUE(chosen) << chosen.error();
    EXPECT_EQ(chosen.value(), in_folder(c.expected));
    EXPECT_EQ(pending.size(), c.pending.size() + 1);
    // The chosen path is the last one tried, and the only one that was claimed.
    ASSERT_FALSE(disk.tried.empty());
    EXPECT_EQ(disk.tried.back(), chosen.value());
  }
}

TEST(PendingDownloads, ReservedPathsAreNotEvenTriedOnDisk) {
  PendingDownloads pending;
  FakeDisk disk;
  ASSERT_TRUE(pending.reserve(1, kFolder, "report.pdf", disk.claim()));
  disk.tried.clear();
  ASSERT_TRUE(pending.reserve(2, kFolder, "report.pdf", disk.claim()));
  EXPECT_EQ(disk.tried, std::vector<std::string>{in_folder("report (1).pdf")});
}

TEST(PendingDownloads, AClaimErrorReservesNothing) {
  PendingDownloads pending;
  std::vector<std::string> tried;
  auto read_only = [&tried](const std::string& path) -> Result<PathClaim> {
    tried.push_back(path);
    if (tried.size() < 3) return PathClaim::Taken;
    return Error{"Permission denied"};
  };
  auto chosen = pending.reserve(1, kFolder, "report.pdf", read_only);
  ASSERT_FALSE(chosen);
  EXPECT_EQ(chosen.error(), "Permission denied");
  EXPECT_EQ(tried.size(), 3u);
  EXPECT_EQ(pending.size(), 0u);
  EXPECT_EQ(pending.release(1), std::nullopt);
}

TEST(PendingDownloads, EachDownloadReleasesItsOwnReservation) {
  PendingDownloads pending;
  FakeDisk disk;
  // Three downloads of one URL, all proposed as report.pdf.
  ASSERT_EQ(pending.reserve(1, kFolder, "report.pdf", disk.claim()).value(), in_folder("report.pdf"));
  ASSERT_EQ(pending.reserve(2, kFolder, "report.pdf", disk.claim()).value(), in_folder("report (1).pdf"));
  ASSERT_EQ(pending.reserve(3, kFolder, "report.pdf", disk.claim()).value(), in_folder("report (2).pdf"));
  EXPECT_EQ(pending.size(), 3u);

  // They finish in reverse order; each takes out its own destination, once.
  EXPECT_EQ(pending.release(3), in_folder("report (2).pdf"));
  EXPECT_EQ(pending.release(3), std::nullopt);
  EXPECT_EQ(pending.release(2), in_folder("report (1).pdf"));
  EXPECT_EQ(pending.release(7), std::nullopt);
  EXPECT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.release(1), in_folder("report.pdf"));
  EXPECT_EQ(pending.size(), 0u);
}

TEST(PendingDownloads, ADownloadHoldsOneDestination) {
  PendingDownloads pending;
  FakeDisk disk;
  ASSERT_TRUE(pending.reserve(1, kFolder, "report.pdf", disk.claim()));
  disk.tried.clear();
  EXPECT_FALSE(pending.reserve(1, kFolder, "other.pdf", disk.claim()));
  EXPECT_TRUE(disk.tried.empty());
  EXPECT_EQ(pending.release(1), in_folder("report.pdf"));
}

TEST(PendingDownloads, AReleasedNameIsFreeAgainWhenNothingWasLeftOnDisk) {
  PendingDownloads pending;
  FakeDisk disk;
  ASSERT_TRUE(pending.reserve(1, kFolder, "report.pdf", disk.claim()));
  ASSERT_EQ(pending.release(1), in_folder("report.pdf"));
  disk.taken.erase(in_folder("report.pdf"));  // the failed download left no file
  EXPECT_EQ(pending.reserve(2, kFolder, "report.pdf", disk.claim()).value(), in_folder("report.pdf"));
}

TEST(PendingDownloads, DownloadsStartingAtOnceNeverShareAPath) {
  PendingDownloads pending;
  // Nothing is ever on disk: only the table keeps the threads apart.
  const ClaimPath always_free = [](const std::string&) -> Result<PathClaim> { return PathClaim::Claimed; };
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  std::vector<std::vector<std::string>> chosen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const auto id = static_cast<DownloadId>(t * kEach + i);
        chosen[t].push_back(pending.reserve(id, kFolder, "r.pdf", always_free).value());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& paths : chosen) all.insert(paths.begin(), paths.end());
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(all.contains(in_folder("r.pdf")));
  EXPECT_TRUE(all.contains(in_folder("r (" + std::to_string(kThreads * kEach - 1) + ").pdf")));
}

TEST(SamePath, ComponentByComponent) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"/d/report.pdf", "/d/report.pdf", true},   {"/d//report.pdf", "/d/report.pdf", true},
      {"/d/./report.pdf", "/d/report.pdf", true}, {"/d/report.pdf/", "/d/report.pdf", true},
      {"/d/Report.pdf", "/d/report.pdf", false},  {"/d/x/../report.pdf", "/d/report.pdf", false},
      {"d/report.pdf", "/d/report.pdf", false},   {"/d/report.pdf", "/d/report.pd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace tidewell
