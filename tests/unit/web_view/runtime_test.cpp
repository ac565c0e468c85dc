/*
 * Checks the text shown when the web view cannot start. A table pairs each kind of failure with
 * phrases the message must hold and phrases it must not, and one loop builds every message with
 * the same program name and system error and searches its body. The phrases are matched as plain
 * substrings, so rewording the message means changing this table with it.
 */
#include "web_view/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidewell::web_view {
namespace {

struct MissingCase {
  const char* name;
  Missing missing;
  std::vector<std::string> says;      // what is missing, and where it comes from
  std::vector<std::string> not_says;  // the other case's remedy
};

TEST(WebViewRuntime, TheMessageNamesWhatIsMissingWhereItComesFromAndTheSystemsError) {
  const MissingCase cases[] = {
      {"no runtime",
       Missing::Runtime,
       {"Microsoft Edge WebView2 Runtime", "from Microsoft", "Windows Update", std::string(kRuntimeDownloadUrl)},
       {"Installing Tidewell again"}},
      {"no loader beside the program",
       Missing::Loader,
       {"WebView2Loader.dll", "comes with Tidewell", "Installing Tidewell again"},
       {std::string(kRuntimeDownloadUrl)}},
      {"a runtime that did not start",
       Missing::RuntimeFailed,
       {"is installed but did not start", "Starting Tidewell again", std::string(kRuntimeDownloadUrl)},
       {"which is not installed", "WebView2Loader.dll"}},
      {"a web view the runtime would not make",
       Missing::ViewFailed,
       {"could not make its web view", "refused to create it", "Starting Tidewell again"},
       {"which is not installed", "WebView2Loader.dll", "cannot start"}},
  };
  for (const MissingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample error has parentheses of its own, so the closing check below expects two at the
    // end.
    const MissingText text = missing_text(c.missing, "Tidewell", "the system's reason (0x80070002)");
    EXPECT_EQ(text.title, "Tidewell");
    for (const std::string& part : c.says) EXPECT_NE(text.body.find(part), std::string::npos) << part;
    for (const std::string& part : c.not_says) EXPECT_EQ(text.body.find(part), std::string::npos) << part;
    // The system's own error closes the text, as it stands, for whoever helps the user.
    EXPECT_TRUE(text.body.ends_with("(the system's reason (0x80070002))")) << text.body;
  }
  // Without a system error the body must drop the parentheses altogether; a leftover "()" would
  // fail here.
  EXPECT_FALSE(missing_text(Missing::Runtime, "Tidewell", "").body.ends_with(")"));
}

}  // namespace
}  // namespace tidewell::web_view
