// Download naming and reservations, with the disk played by a set of taken paths.

#include "downloads/downloads.h"
#include "support/decision_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tidewell::downloads {
namespace {

// Windows takes "/" in a path as well, so one folder serves both rules; the name is joined to it
// with the system's own separator.
constexpr std::string_view kFolder = "/home/user/Downloads";

// Builds the path a reservation is expected to return. With Windows rules only the last separator
// is a backslash, as in /home/user/Downloads\report.pdf, because the folder's own spelling is
// kept.
std::string in_folder(std::string_view name, PathRules rules = kNativePathRules) {
  return std::string(kFolder) + (rules == PathRules::Windows ? "\\" : "/") + std::string(name);
}

// Both rule sets are plain values, so the Windows behaviour is tested on Linux too, and the other
// way round.
constexpr PathRules kBothRules[] = {PathRules::Linux, PathRules::Windows};

const char* rules_name(PathRules rules) { return rules == PathRules::Windows ? "Windows" : "Linux"; }

// A disk on which a claim takes a path when nothing is there, as O_CREAT|O_EXCL (CREATE_NEW on
// Windows) does. A Windows disk finds a name whatever its letter case and separators.
struct FakeDisk {
  // Set this before the first put or claim: the entries in taken are stored as these rules spell
  // them, and a later change could make them impossible to find.
  PathRules rules = kNativePathRules;
  std::set<std::string> taken = {};  // as key() spells them
  // Every path a claim was asked for, in order and in the caller's spelling, including those that
  // turned out to be taken.
  std::vector<std::string> tried = {};

  // Folds a path to one spelling, so that a plain set lookup acts like a lookup on that system.
  // With Windows rules C:\D\A.txt becomes c:/d/a.txt; with Linux rules the path stays as it is. It
  // does not tidy doubled separators or dots.
  std::string key(std::string path) const {
    if (rules == PathRules::Windows) {
      // The cast to unsigned char is needed because std::tolower is undefined for negative values,
      // which the bytes of UTF-8 text can be where char is signed.
      for (char& c : path) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return path;
  }

  void put(const std::string& path) { taken.insert(key(path)); }
  bool has(const std::string& path) const { return taken.contains(key(path)); }

  // The callback holds a pointer to this disk, so the disk has to outlive it, and a copy of the
  // disk would not see the claims.
  ClaimPath claim() {
    return [this](const std::string& path) -> Result<PathClaim> {
      tried.push_back(path);
      // One insert both checks and takes the path, as an exclusive create does: second is false
      // when the key was already there, and the set is then unchanged.
      if (!taken.insert(key(path)).second) return PathClaim::Taken;
      return PathClaim::Claimed;
    };
  }
};

// in_folder and FakeDisk fall back on this constant, so tests that name no rules expect the paths
// of the system they run on.
TEST(PathRules, TheDefaultIsTheSystemThisRunsOn) {
#ifdef _WIN32
  EXPECT_EQ(kNativePathRules, PathRules::Windows);
#else
  EXPECT_EQ(kNativePathRules, PathRules::Linux);
#endif
}

// With Windows rules the last component loses trailing dots and spaces, refused characters become
// underscores, and a device name gets an underscore in front. Devices are recognised by the part
// before the first dot, ignoring letter case and spaces before that dot: Nul.tar.gz and "con .txt"
// are changed, CONSOLE.txt and COM10.txt are not. When nothing usable is left, as with "..", the
// name is download.
TEST(DownloadFileName, OnlyTheLastComponentAndNeverAFolderOrADevice) {
  struct Case {
    std::string name;
    std::string proposed;
    std::string on_linux;
    std::string on_windows;
  };
  // Two literals need care when edited. The name with a NUL passes its length, 13, because a
  // string built from a plain literal would stop at the NUL. The escape case is split after \x1b
  // because a hex escape takes in every hex digit that follows, and the c would become part of it.
  const Case cases[] = {
      {"plain name", "report.pdf", "report.pdf", "report.pdf"},
      {"in the Downloads folder", "/home/user/Downloads/report.pdf", "report.pdf", "report.pdf"},
      {"in another folder", "/tmp/elsewhere/report.pdf", "report.pdf", "report.pdf"},
      {"climbing out of the folder", "../../.bashrc", ".bashrc", ".bashrc"},
      {"absolute system path", "/etc/passwd", "passwd", "passwd"},
      {"empty", "", "download", "download"},
      {"dot", ".", "download", "download"},
      {"dot dot", "..", "download", "download"},
      {"ends in dot dot", "/home/user/Downloads/..", "download", "download"},
      {"ends in dot", "a/.", "download", "download"},
      {"ends in a separator", "/home/user/Downloads/", "download", "download"},
      {"root", "/", "download", "download"},
      {"three dots is a name on Linux only", "...", "...", "download"},
      {"backslashes are separators on Windows only", "..\\..\\setup.exe", "..\\..\\setup.exe", "setup.exe"},
      {"climbing out with backslashes", "..\\..\\AppData\\Roaming\\evil.exe", "..\\..\\AppData\\Roaming\\evil.exe",
       "evil.exe"},
      {"mixed separators, the last wins", "a\\b/c\\d.txt", "c\\d.txt", "d.txt"},
      {"ends in a backslash", "C:\\Users\\x\\", "C:\\Users\\x\\", "download"},
      {"a drive letter alone", "C:", "C:", "C_"},
      {"spaces kept", " notes .txt", " notes .txt", " notes .txt"},
      {"UTF-8 kept", "caf\xc3\xa9.pdf", "caf\xc3\xa9.pdf", "caf\xc3\xa9.pdf"},
      {"invalid UTF-8 replaced", "r\xffport.pdf", "r\xef\xbf\xbdport.pdf", "r\xef\xbf\xbdport.pdf"},
      {"invalid byte in the folder is ignored", "/tmp/\xff/a.txt", "a.txt", "a.txt"},
      {"a line break", "two\nlines.txt", "two_lines.txt", "two_lines.txt"},
      {"a NUL would cut the name short", std::string("safe.pdf\0.exe", 13), "safe.pdf_.exe", "safe.pdf_.exe"},
      {"tab, escape and delete",
       "a\tb\x1b"
       "c\x7f.txt",
       "a_b_c_.txt", "a_b_c_.txt"},
      {"a colon would name a data stream", "report.pdf:hidden.exe", "report.pdf:hidden.exe", "report.pdf_hidden.exe"},
      {"colon in a name", "a:b.txt", "a:b.txt", "a_b.txt"},
      {"question mark", "what?.txt", "what?.txt", "what_.txt"},
      {"every character Windows refuses", "<>:\"|?*.txt", "<>:\"|?*.txt", "_______.txt"},
      {"trailing dot", "report.", "report.", "report"},
      {"trailing space", "report.pdf ", "report.pdf ", "report.pdf"},
      {"trailing dots and spaces", "report.pdf . .", "report.pdf . .", "report.pdf"},
      {"only dots and spaces", ". .", ". .", "download"},
      {"device name", "CON", "CON", "_CON"},
      {"device name with an extension", "aux.txt", "aux.txt", "_aux.txt"},
      {"device name in mixed case with two extensions", "Nul.tar.gz", "Nul.tar.gz", "_Nul.tar.gz"},
      {"printer", "prn.pdf", "prn.pdf", "_prn.pdf"},
      {"first serial port", "COM1", "COM1", "_COM1"},
      {"last serial port", "com9.log", "com9.log", "_com9.log"},
      {"first parallel port", "LPT1.txt", "LPT1.txt", "_LPT1.txt"},
      {"last parallel port", "lpt9", "lpt9", "_lpt9"},
      {"port with a superscript digit", "COM\xc2\xb9.txt", "COM\xc2\xb9.txt", "_COM\xc2\xb9.txt"},
      {"device name before spaces and a dot", "con .txt", "con .txt", "_con .txt"},
      {"device name once its trailing dot is gone", "nul.", "nul.", "_nul"},
      {"device name in a folder", "C:\\temp\\aux", "C:\\temp\\aux", "_aux"},
      {"no device: a longer name", "CONSOLE.txt", "CONSOLE.txt", "CONSOLE.txt"},
      {"no device: port ten", "COM10.txt", "COM10.txt", "COM10.txt"},
      {"no device: a port without a number", "LPT.txt", "LPT.txt", "LPT.txt"},
      {"no device: the name after a dot", "notes.con", "notes.con", "notes.con"},
      {"no device: a word that starts like one", "auxiliary.txt", "auxiliary.txt", "auxiliary.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(download_file_name(c.proposed, PathRules::Linux), c.on_linux);
    EXPECT_EQ(download_file_name(c.proposed, PathRules::Windows), c.on_windows);
    // Leaving the rules out has to give the same answer as naming those of the running system.
    EXPECT_EQ(download_file_name(c.proposed), kNativePathRules == PathRules::Windows ? c.on_windows : c.on_linux);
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

// The stem gets what the limit leaves after the counter and the extension. With a limit of 255, "
// (12)" takes 5 and .pdf takes 4, so 246 letters remain. The limit counts bytes with Linux rules
// and UTF-16 units with Windows rules, so one proposed name can be cut at different places.
TEST(DownloadFileName, LongNamesAreShortenedKeepingTheExtensionAndWholeCharacters) {
  const std::string e_acute = "\xc3\xa9";           // 2 bytes, 1 UTF-16 unit
  const std::string snowman = "\xe2\x98\x83";       // 3 bytes, 1 UTF-16 unit
  const std::string calendar = "\xf0\x9f\x93\x85";  // 4 bytes, 2 UTF-16 units (U+1F4C5)
  auto repeat = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string e_acutes = repeat(e_acute, 150);    // 300 bytes, 150 units
  const std::string snowmen = repeat(snowman, 100);     // 300 bytes, 100 units
  const std::string calendars = repeat(calendar, 200);  // 800 bytes, 400 units
  struct Case {
    std::string name;
    std::string proposed;
    // 0 means no number; from 1 on it is written as " (n)" before the extension.
    std::uint64_t n;
    std::size_t longest;
    std::string on_linux;
    std::string on_windows;
  };
  // With .ics and a limit of 255, 251 remain. On Linux that holds 125 two-byte characters, or 250
  // bytes, and 62 four-byte ones, or 248; on Windows it holds 125 surrogate pairs, or 250 units.
  // What is left over stays unused. An extension too long to keep is cut with the rest: "minutes."
  // is 8 long, so 247 letters follow. Trailing dots and spaces are removed after the cut, since
  // the cut can expose them.
  const Case cases[] = {
      {"fits as it is", "report.pdf", 0, 255, "report.pdf", "report.pdf"},
      {"exactly the limit", std::string(251, 'a') + ".pdf", 0, 255, std::string(251, 'a') + ".pdf",
       std::string(251, 'a') + ".pdf"},
      {"one over", std::string(252, 'a') + ".pdf", 0, 255, std::string(251, 'a') + ".pdf",
       std::string(251, 'a') + ".pdf"},
      {"the counter fits too", std::string(252, 'a') + ".pdf", 12, 255, std::string(246, 'a') + " (12).pdf",
       std::string(246, 'a') + " (12).pdf"},
      {"no extension", std::string(300, 'a'), 0, 255, std::string(255, 'a'), std::string(255, 'a')},
      {"no extension, numbered", std::string(300, 'a'), 1, 255, std::string(251, 'a') + " (1)",
       std::string(251, 'a') + " (1)"},
      {"two-byte characters are not cut in two, and are one unit on Windows", e_acutes + ".ics", 0, 255,
       e_acutes.substr(0, 250) + ".ics", e_acutes + ".ics"},
      {"three-byte characters are not cut in two", snowmen + ".ics", 0, 255, snowmen.substr(0, 249) + ".ics",
       snowmen + ".ics"},
      {"three-byte characters, numbered", snowmen + ".ics", 3, 255, snowmen.substr(0, 246) + " (3).ics",
       snowmen + " (3).ics"},
      {"characters beyond U+FFFF are two units, and no surrogate pair is cut in two", calendars + ".ics", 0, 255,
       repeat(calendar, 62) + ".ics", repeat(calendar, 125) + ".ics"},
      {"a smaller limit leaves room for the web view's partial file", std::string(300, 'a') + ".pdf", 0, 244,
       std::string(240, 'a') + ".pdf", std::string(240, 'a') + ".pdf"},
      {"an extension that is really part of the name is cut like the rest", "minutes." + std::string(300, 'b'), 0, 255,
       "minutes." + std::string(247, 'b'), "minutes." + std::string(247, 'b')},
      {"only the last extension is kept", std::string(300, 'a') + ".tar.gz", 0, 255, std::string(252, 'a') + ".gz",
       std::string(252, 'a') + ".gz"},
      {"a cut that ends in a dot loses it on Windows", std::string(254, 'a') + "." + std::string(40, 'b'), 0, 255,
       std::string(254, 'a') + ".", std::string(254, 'a')},
      {"a cut that ends in spaces loses them on Windows", std::string(250, 'a') + "     " + std::string(40, 'b'), 0,
       255, std::string(250, 'a') + "     ", std::string(250, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const PathRules rules : kBothRules) {
      SCOPED_TRACE(rules_name(rules));
      const std::string name = numbered_file_name(split_file_name(c.proposed), c.n, c.longest, rules);
      EXPECT_EQ(name, rules == PathRules::Windows ? c.on_windows : c.on_linux);
      // Measured in the same unit as the limit, so an expected name that is itself too long fails
      // here even when it matches the result.
      EXPECT_LE(file_name_length(name, rules), c.longest);
    }
  }
}

// Linux counts bytes and Windows counts UTF-16 units. The calendar character with .ics is 4 + 4 =
// 8 bytes, but 2 + 4 = 6 units, because a character beyond U+FFFF takes a surrogate pair.
TEST(DownloadFileName, LengthIsCountedAsTheSystemCountsIt) {
  struct Case {
    std::string name;
    std::string text;
    std::size_t on_linux;
    std::size_t on_windows;
  };
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"ASCII", "report.pdf", 10, 10},
      {"two-byte character", "caf\xc3\xa9", 5, 4},
      {"three-byte character", "\xe2\x98\x83", 3, 1},
      {"character beyond U+FFFF", "\xf0\x9f\x93\x85.ics", 8, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_name_length(c.text, PathRules::Linux), c.on_linux);
    EXPECT_EQ(file_name_length(c.text, PathRules::Windows), c.on_windows);
  }
}

// A reservation tries the plain name, then (1), (2) and so on. It passes over names held by
// running downloads, asks the disk about the others and stops at the first one it can claim. The
// name therefore has to be free both in the table and on disk.
TEST(PendingDownloads, ChoosesTheFirstFreeName) {
  struct Reservation {
    DownloadId id;
    // A full path, unlike the bare names in on_disk, so that a case can use another folder or an
    // odd spelling of the same one.
    std::string path;
  };
  struct Case {
    std::string name;
    std::vector<std::string> on_disk;  // names in the folder before the download
    std::vector<Reservation> pending;  // downloads still running, not yet on disk
    std::string proposed;
    std::string expected;                        // name in the folder
    // Left empty when both rule sets choose the same name.
    std::optional<std::string> on_windows = {};  // when Windows chooses another name
  };
  // The plain name and the copies 1 to 999 make a thousand taken names, so the first free number
  // is 1000.
  std::vector<std::string> thousand_copies = {"report.pdf"};
  for (int n = 1; n < 1000; ++n) thousand_copies.push_back("report (" + std::to_string(n) + ").pdf");

  // Counting starts at 1 and not after the highest number found, so a gap is filled. With
  // report.pdf on disk and (1) and (2) reserved, the answer is (3). A shortened name gives up more
  // of its stem for the counter: 255 less 4 for " (1)" and 4 for .pdf leaves 247.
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
      {"names compare exactly on Linux only",
       {"Report.pdf", "REPORT.PDF"},
       {},
       "report.pdf",
       "report.pdf",
       "report (1).pdf"},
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
      {"a reservation in another letter case holds the name on Windows only",
       {},
       {{1, "/HOME/user/downloads/REPORT.PDF"}},
       "report.pdf",
       "report.pdf",
       "report (1).pdf"},
      {"a reservation spelled with backslashes holds the name on Windows only",
       {},
       {{1, "\\home\\user\\Downloads\\report.pdf"}},
       "report.pdf",
       "report.pdf",
       "report (1).pdf"},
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
  for (const PathRules rules : kBothRules) {
    SCOPED_TRACE(rules_name(rules));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // A new table and disk for each case and rule set: no name stays taken from the case before,
      // and the ids can be used again.
      PendingDownloads pending(rules);
      FakeDisk disk{rules};
      // Earlier downloads reserved their paths without anything on disk yet.
      for (const Reservation& r : c.pending) {
        const size_t separator = r.path.find_last_of("/\\");
        auto reserved = pending.reserve(r.id, r.path.substr(0, separator), r.path.substr(separator + 1),
                                        [](const std::string&) -> Result<PathClaim> { return PathClaim::Claimed; });
        ASSERT_TRUE(reserved);
      }
      for (const std::string& name : c.on_disk) disk.put(in_folder(name, rules));

      // The id 100 stays clear of those in the pending lists, because an id that already holds a
      // path is refused.
      auto chosen = pending.reserve(100, kFolder, c.proposed, disk.claim());
      ASSERT_TRUE(chosen) << chosen.error();
      const std::string expected = rules == PathRules::Windows && c.on_windows ? *c.on_windows : c.expected;
      EXPECT_EQ(chosen.value(), in_folder(expected, rules));
      // The names passed over on the way leave no entries behind: one is added for the new
      // download, whatever number it got.
      EXPECT_EQ(pending.size(), c.pending.size() + 1);
      // The chosen path is the last one tried, and the only one that was claimed.
      ASSERT_FALSE(disk.tried.empty());
      EXPECT_EQ(disk.tried.back(), chosen.value());
    }
  }
}

// The table is asked before the disk. The second download therefore skips report.pdf without a
// claim, and the first path it tries is report (1).pdf.
TEST(PendingDownloads, ReservedPathsAreNotEvenTriedOnDisk) {
  PendingDownloads pending;
  FakeDisk disk;
  ASSERT_TRUE(pending.reserve(1, kFolder, "report.pdf", disk.claim()));
  // Forgets the first download's claim, so that the list below holds the second one's tries alone.
  disk.tried.clear();
  ASSERT_TRUE(pending.reserve(2, kFolder, "report.pdf", disk.claim()));
  EXPECT_EQ(disk.tried, std::vector<std::string>{in_folder("report (1).pdf")});
}

// The claim reports report.pdf and report (1).pdf as taken and fails on the third try. An error
// has to end the search: the counter has no upper bound, so an error treated like a taken name
// would repeat for every number without end.
TEST(PendingDownloads, AClaimErrorReservesNothing) {
  PendingDownloads pending;
  std::vector<std::string> tried = {};
  auto read_only = [&tried](const std::string& path) -> Result<PathClaim> {
    tried.push_back(path);
    if (tried.size() < 3) return PathClaim::Taken;
    return Error{"Permission denied"};
  };
  auto chosen = pending.reserve(1, kFolder, "report.pdf", read_only);
  ASSERT_FALSE(chosen);
  // The error of the claim reaches the caller with its text unchanged.
  EXPECT_EQ(chosen.error(), "Permission denied");
  EXPECT_EQ(tried.size(), 3u);
  EXPECT_EQ(pending.size(), 0u);
  // Nothing is stored under the id after the failure, so releasing it gives no path and cleanup
  // code has nothing to act on.
  EXPECT_EQ(pending.release(1), std::nullopt);
}

// Reservations are found by id. The proposed name is the same for all three downloads and could
// not tell them apart.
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
  // The first release removed the entry, so a repeated one finds nothing and leaves the other two
  // alone.
  EXPECT_EQ(pending.release(3), std::nullopt);
  EXPECT_EQ(pending.release(2), in_folder("report (1).pdf"));
  // An id that was never reserved gives an empty result in the same way.
  EXPECT_EQ(pending.release(7), std::nullopt);
  EXPECT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.release(1), in_folder("report.pdf"));
  EXPECT_EQ(pending.size(), 0u);
}

// A second reservation under an id in use is refused, and the first destination stays in place.
TEST(PendingDownloads, ADownloadHoldsOneDestination) {
  PendingDownloads pending;
  FakeDisk disk;
  ASSERT_TRUE(pending.reserve(1, kFolder, "report.pdf", disk.claim()));
  disk.tried.clear();
  EXPECT_FALSE(pending.reserve(1, kFolder, "other.pdf", disk.claim()));
  // The refusal has to come before any claim. A claim creates a file on a real disk, and one made
  // here would belong to no reservation.
  EXPECT_TRUE(disk.tried.empty());
  EXPECT_EQ(pending.release(1), in_folder("report.pdf"));
}

// A name is held twice, by the table and by the file on disk. Releasing clears the table entry
// alone, so the test takes the file away itself; if it stayed, the second download would get
// report (1).pdf.
TEST(PendingDownloads, AReleasedNameIsFreeAgainWhenNothingWasLeftOnDisk) {
  PendingDownloads pending;
  FakeDisk disk;
  ASSERT_TRUE(pending.reserve(1, kFolder, "report.pdf", disk.claim()));
  ASSERT_EQ(pending.release(1), in_folder("report.pdf"));
  disk.taken.erase(disk.key(in_folder("report.pdf")));  // the failed download left no file
  EXPECT_EQ(pending.reserve(2, kFolder, "report.pdf", disk.claim()).value(), in_folder("report.pdf"));
}

// Finding a free name and entering it in the table have to be one step for other threads. If two
// of them could search before either had entered its name, both would get the same path and the
// set below would hold fewer than 100. FakeDisk is not used because its containers have no lock.
TEST(PendingDownloads, DownloadsStartingAtOnceNeverShareAPath) {
  PendingDownloads pending;
  // Nothing is ever on disk: only the table keeps the threads apart.
  const ClaimPath always_free = [](const std::string&) -> Result<PathClaim> { return PathClaim::Claimed; };
  constexpr int kThreads = 4;
  constexpr int kEach = 25;
  // Sized before the threads start, so the outer vector does not move while they run and each
  // thread appends to its own inner vector without a lock.
  std::vector<std::vector<std::string>> chosen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Gives each thread its own range of ids, 50 to 74 for thread 2, because an id that
        // already holds a path would be refused.
        const auto id = static_cast<DownloadId>(t * kEach + i);
        chosen[t].push_back(pending.reserve(id, kFolder, "r.pdf", always_free).value());
      }
    });
  }
  // The results may be read only after every thread has been joined; before that, reading them
  // would race with the appends.
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& paths : chosen) all.insert(paths.begin(), paths.end());
  // The set drops duplicates, so its size equals the number of reservations only when no path was
  // given out twice.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_TRUE(all.contains(in_folder("r.pdf")));
  // The first of 100 downloads gets the plain name, so the last number is 99.
  EXPECT_TRUE(all.contains(in_folder("r (" + std::to_string(kThreads * kEach - 1) + ").pdf")));
}

// Compares the text of the paths and does not look at the disk. Empty and "." components drop out,
// but ".." stays, because behind a symbolic link /d/x/.. need not be /d. A leading separator
// counts, so a relative path does not equal an absolute one.
TEST(SamePath, ComponentByComponent) {
  struct Case {
    std::string a;
    std::string b;
    bool on_linux;
    bool on_windows;
  };
  // With Linux rules a backslash is an ordinary character, so a Windows path is one long component
  // and differs from the same path written with slashes. With Windows rules letter case is ignored
  // beyond ASCII as well, but bytes that are not UTF-8 have to match exactly.
  const Case cases[] = {
      {"/d/report.pdf", "/d/report.pdf", true, true},
      {"/d//report.pdf", "/d/report.pdf", true, true},
      {"/d/./report.pdf", "/d/report.pdf", true, true},
      {"/d/report.pdf/", "/d/report.pdf", true, true},
      {"/d/Report.pdf", "/d/report.pdf", false, true},
      {"/d/x/../report.pdf", "/d/report.pdf", false, false},
      {"d/report.pdf", "/d/report.pdf", false, false},
      {"/d/report.pdf", "/d/report.pd", false, false},
      {"C:\\Users\\u\\Downloads\\report.pdf", "C:/Users/u/Downloads/report.pdf", false, true},
      {"C:\\Users\\u\\Downloads\\report.pdf", "c:\\users\\U\\DOWNLOADS\\REPORT.PDF", false, true},
      {"C:\\d\\report.pdf", "D:\\d\\report.pdf", false, false},
      {"\\d\\report.pdf", "d\\report.pdf", false, false},
      {"C:\\d\\\\.\\report.pdf", "C:\\d\\report.pdf", false, true},
      {"/d/caf\xc3\xa9.pdf", "/d/CAF\xc3\x89.pdf", false, true},  // é and É
      {"/d/\xce\xa3.txt", "/d/\xcf\x83.txt", false, true},        // Σ and σ
      {"/d/\xff.txt", "/d/\xff.txt", true, true},                 // not UTF-8: compared as bytes
      {"/d/\xff.txt", "/d/\xfe.txt", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b, PathRules::Linux), c.on_linux) << c.a << " vs " << c.b;
    EXPECT_EQ(same_path(c.a, c.b, PathRules::Windows), c.on_windows) << c.a << " vs " << c.b << " on Windows";
  }
}

TEST(PathParts, SplitAndJoinedAsTheSystemSpellsPaths) {
  struct Case {
    std::string path;
    PathRules rules;
    std::string folder;
    std::string name;
  };
  // With Windows rules the last separator of either kind splits the path, and the folder keeps the
  // spelling it had, mixed separators included.
  const Case cases[] = {
      {"/home/u/Downloads/report.pdf", PathRules::Linux, "/home/u/Downloads", "report.pdf"},
      {"/report.pdf", PathRules::Linux, "/", "report.pdf"},
      {"report.pdf", PathRules::Linux, ".", "report.pdf"},
      // A backslash is part of a Linux name.
      {"/home/u/a\\b.pdf", PathRules::Linux, "/home/u", "a\\b.pdf"},
      {"C:\\Users\\u\\Downloads\\report.pdf", PathRules::Windows, "C:\\Users\\u\\Downloads", "report.pdf"},
      {"C:/Users/u/Downloads/report.pdf", PathRules::Windows, "C:/Users/u/Downloads", "report.pdf"},
      {"C:\\Users/u\\report.pdf", PathRules::Windows, "C:\\Users/u", "report.pdf"},
      {"C:\\report.pdf", PathRules::Windows, "C:\\", "report.pdf"},
      {"report.pdf", PathRules::Windows, ".", "report.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(folder_of(c.path, c.rules), c.folder);
    EXPECT_EQ(name_of(c.path, c.rules), c.name);
  }
  EXPECT_EQ(join_path("C:\\Users\\u\\Downloads", "report.pdf", PathRules::Windows),
            "C:\\Users\\u\\Downloads\\report.pdf");
  // A root already ends in a separator, so none is added; this also puts back together what the
  // split above took apart.
  EXPECT_EQ(join_path("C:\\", "report.pdf", PathRules::Windows), "C:\\report.pdf");
  EXPECT_EQ(join_path("/home/u/Downloads", "report.pdf", PathRules::Linux), "/home/u/Downloads/report.pdf");
  EXPECT_EQ(join_path("/", "report.pdf", PathRules::Linux), "/report.pdf");
}

TEST(PendingDownloads, JoinsWithTheSystemsSeparator) {
  struct Case {
    std::string name;
    PathRules rules;
    std::string folder;
    std::string expected;
  };
  // A separator at the end of the folder is used as it stands: C:/Downloads/ gives
  // C:/Downloads/report.pdf, with no backslash added even with Windows rules.
  const Case cases[] = {
      {"Linux", PathRules::Linux, "/home/user/Downloads", "/home/user/Downloads/report.pdf"},
      {"Linux, folder with a trailing separator", PathRules::Linux, "/home/user/Downloads/",
       "/home/user/Downloads/report.pdf"},
      {"Windows", PathRules::Windows, "C:\\Users\\user\\Downloads", "C:\\Users\\user\\Downloads\\report.pdf"},
      {"Windows, folder with a trailing separator", PathRules::Windows, "C:\\Users\\user\\Downloads\\",
       "C:\\Users\\user\\Downloads\\report.pdf"},
      {"Windows, folder with a trailing slash", PathRules::Windows, "C:/Downloads/", "C:/Downloads/report.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PendingDownloads pending(c.rules);
    // Table and disk get the same rules, so that both agree on which spellings name one file.
    FakeDisk disk{c.rules};
    // Compared as exact text, because same_path would accept either separator on Windows and hide
    // a wrong one.
    EXPECT_EQ(pending.reserve(1, c.folder, "report.pdf", disk.claim()).value(), c.expected);
  }
}

}  // namespace
}  // namespace tidewell::downloads
