/*
 * Checks the text desktop_entry builds: once byte for byte against the packaged file, whose path
 * comes from the TIDEWELL_PACKAGED_DESKTOP_ENTRY macro, and once line by line for several commands
 * and scheme lists. The first test needs that file on disk at run time; the second works on
 * strings alone.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "deep_links/deep_links.h"
#include "deep_links/desktop_entry.h"

namespace tidewell::deep_links {
namespace {

// Binary mode leaves line endings untouched for the exact comparison. A file that does not open
// gives an empty string and no error, so the caller has to check for that first.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The entry the shell writes at start-up and the one the package installs come from one template:
// with the packaged Exec line they are the same text, so neither can drift from the other.
TEST(DesktopEntry, TheWrittenEntryIsThePackagedOneWithItsOwnExecLine) {
  const std::string packaged = read_file(TIDEWELL_PACKAGED_DESKTOP_ENTRY);
  ASSERT_FALSE(packaged.empty()) << TIDEWELL_PACKAGED_DESKTOP_ENTRY;
  const std::vector<std::string> schemes{"tidewell"};
  EXPECT_EQ(desktop_entry("tidewell %u", schemes), packaged);

  // The comparison above would still pass if a key were dropped from both texts, so these are
  // looked up by name.
  for (const char* key : {"GenericName=", "Keywords=", "StartupNotify=true\n", "StartupWMClass="}) {
    EXPECT_NE(packaged.find(key), std::string::npos) << key;
  }
}

TEST(DesktopEntry, FillsExecAndSchemes) {
  struct Case {
    const char* name;
    std::string exec;
    std::vector<std::string> schemes;
    std::string exec_line;
    std::string mime_line;
  };
  const Case cases[] = {
      {"quoted path",
       desktop_entry_exec("/opt/Tide well/tidewell"),
       {"tidewell"},
       "Exec=\"/opt/Tide well/tidewell\" %u\n",
       "MimeType=x-scheme-handler/tidewell;\n"},
      {"two schemes",
       "tidewell %u",
       {"tidewell", "tidewell-dev"},
       "Exec=tidewell %u\n",
       "MimeType=x-scheme-handler/tidewell;x-scheme-handler/tidewell-dev;\n"},
      {"a path holding a placeholder stays as it is",
       desktop_entry_exec("/tmp/{mime_types}/tidewell"),
       {"tidewell"},
       "Exec=\"/tmp/{mime_types}/tidewell\" %u\n",
       "MimeType=x-scheme-handler/tidewell;\n"},
  };
  for (const Case& c : cases) {
    const std::string entry = desktop_entry(c.exec, c.schemes);
    EXPECT_NE(entry.find(c.exec_line), std::string::npos) << c.name << "\n" << entry;
    EXPECT_NE(entry.find(c.mime_line), std::string::npos) << c.name << "\n" << entry;
    // The search is for {exec} alone, because {mime_types} rightly survives in the path of the
    // last case.
    EXPECT_EQ(entry.find("{exec}"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::deep_links
