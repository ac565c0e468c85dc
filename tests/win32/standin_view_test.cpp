// The real tidewell.exe beside the stand-in WebView2 runtime (standin_runtime/), which records every
// call the program makes and plays the runtime's events on the test's word: the start up to the
// page, every registration and call answered, the page scripts in place before the first document,
// focus in the view, the renderer and the browser process ending, close, the end of the session,
// the context menu's Copy Link and a download.

#include <shlobj.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launched_program.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using namespace std::chrono_literals;
using testing::LaunchedProgram;

// How long a step may take before the test gives up on it: far above what any step needs, so
// only a step that never comes fails.
constexpr auto kPatience = 60s;

std::wstring standin_exe() { return testing::test_binary_folder() + to_wide(TIDEWELL_STANDIN_EXE_FROM_TESTS); }

std::wstring local_app_data() {
  PWSTR raw = nullptr;
  SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
  std::wstring path = raw != nullptr ? raw : L"";
  CoTaskMemFree(raw);
  return path;
}

std::wstring state_file() { return local_app_data() + L"\\" + to_wide(TIDEWELL_IDENTIFIER) + L"\\window-state"; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// tidewell.exe started beside the stand-in, with a record of its own.
class StandinRun {
 public:
  explicit StandinRun(const char* fail = nullptr) {
    record_ = folder_.path() + L"\\record.txt";
    SetEnvironmentVariableW(L"TIDEWELL_STANDIN_RECORD", record_.c_str());
    SetEnvironmentVariableW(L"TIDEWELL_STANDIN_FAIL", fail != nullptr ? to_wide(fail).c_str() : nullptr);
    program_ = std::make_unique<LaunchedProgram>(L"\"" + standin_exe() + L"\"");
    SetEnvironmentVariableW(L"TIDEWELL_STANDIN_RECORD", nullptr);
    SetEnvironmentVariableW(L"TIDEWELL_STANDIN_FAIL", nullptr);
  }

  LaunchedProgram& program() { return *program_; }
  std::vector<std::string> record() const { return lines_of(testing::read_file(record_)); }
  std::string record_text() const { return testing::read_file(record_); }

  // The index of the first line from `from` on that starts with `prefix`, once there is one.
  std::optional<std::size_t> wait_for(const std::string& prefix, std::size_t from = 0) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto lines = record();
      for (std::size_t index = from; index < lines.size(); ++index) {
        if (starts_with(lines[index], prefix)) return index;
      }
      if (WaitForSingleObject(program_->process(), 50) == WAIT_OBJECT_0) {
        const auto last = record();
        for (std::size_t index = from; index < last.size(); ++index) {
          if (starts_with(last[index], prefix)) return index;
        }
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Plays `command` in the program (see runtime.cpp's play); answers the record's length before it.
  std::size_t command(const std::string& command) const {
    const std::size_t before = record().size();
    HWND target = nullptr;
    for (HWND window = nullptr;
         (window = FindWindowExW(HWND_MESSAGE, window, L"tidewell.StandinRuntime", nullptr)) != nullptr;) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == GetProcessId(program_->process())) target = window;
    }
    EXPECT_NE(target, nullptr) << "the stand-in runtime's window";
    COPYDATASTRUCT data{0, static_cast<DWORD>(command.size()), const_cast<char*>(command.data())};
    SendMessageW(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    return before;
  }

  // The page's first load, done: the start page committed and completed.
  void wait_for_page() { ASSERT_TRUE(wait_for("navigation 1 completed ")) << record_text() << program_->output(); }

 private:
  testing::TemporaryFolder folder_;
  std::wstring record_;
  std::unique_ptr<LaunchedProgram> program_;
};

// Every event handler added is removed again, with the same number of each.
void expect_every_handler_removed(const std::vector<std::string>& record) {
  std::map<std::string, int> open;
  for (const auto& line : record) {
    if (starts_with(line, "add ")) ++open[line.substr(4)];
    if (starts_with(line, "remove ")) --open[line.substr(7)];
  }
  for (const auto& [event, count] : open) EXPECT_EQ(count, 0) << event;
}

TEST(StandinRuntime, StartsToThePageWithTheScriptsInPlaceAndEveryCallAnswered) {
  StandinRun run;
  run.wait_for_page();
  const auto record = run.record();
  const std::string text = run.record_text();
  // Nothing the program called is missing from what the runtime answers.
  EXPECT_EQ(text.find("not implemented"), std::string::npos) << text;
  // The page's scripts were all in place when its first document was made, and the start page was
  // asked for only after they were.
  std::optional<std::size_t> first_document;
  std::optional<std::size_t> first_navigate;
  std::size_t last_script = 0;
  for (std::size_t index = 0; index < record.size(); ++index) {
    if (!first_document && starts_with(record[index], "document 1 ")) first_document = index;
    if (!first_navigate && starts_with(record[index], "Navigate ")) first_navigate = index;
    if (starts_with(record[index], "AddScriptToExecuteOnDocumentCreated ") &&
        record[index].find(" completed") != std::string::npos) {
      last_script = index;
    }
  }
  ASSERT_TRUE(first_document && first_navigate) << text;
  EXPECT_GT(*first_navigate, last_script) << text;
  const std::string& document = record[*first_document];
  const auto scripts = document.substr(document.find(" scripts ") + 9);
  EXPECT_NE(scripts, "0 of 0") << document;
  EXPECT_EQ(scripts.substr(0, scripts.find(' ')), scripts.substr(scripts.rfind(' ') + 1)) << document;

  run.command("close");
  EXPECT_EQ(run.program().wait(kPatience), std::optional<DWORD>(0)) << run.record_text();
  expect_every_handler_removed(run.record());
}

TEST(StandinRuntime, ActivationMovesTheFocusIntoTheView) {
  StandinRun run;
  run.wait_for_page();
  const std::size_t from = run.command("activate");
  EXPECT_TRUE(run.wait_for("MoveFocus ", from)) << run.record_text();
  run.command("close");
  EXPECT_EQ(run.program().wait(kPatience), std::optional<DWORD>(0)) << run.record_text();
}

// The renderer's end leaves the view to load the page again in; the browser process's takes the
// view with it, and a new environment and controller bring a working one back. Both in a row,
// twice.
TEST(StandinRuntime, AWorkingViewAfterTheRendererOrTheBrowserProcessEnds) {
  StandinRun run;
  run.wait_for_page();
  int view = 1;
  for (int round = 0; round < 2; ++round) {
    std::size_t from = run.command("render-exit");
    ASSERT_TRUE(run.wait_for("document " + std::to_string(view) + " ", from)) << run.record_text();

    from = run.command("browser-exit");
    ++view;
    const auto made = run.wait_for("controller made view " + std::to_string(view), from);
    ASSERT_TRUE(made) << run.record_text();
    const auto document = run.wait_for("document " + std::to_string(view) + " ", *made);
    ASSERT_TRUE(document) << run.record_text();
    const std::string line = run.record()[*document];
    EXPECT_NE(line.find(" scripts "), std::string::npos);
    const auto scripts = line.substr(line.find(" scripts ") + 9);
    EXPECT_EQ(scripts.substr(0, scripts.find(' ')), scripts.substr(scripts.rfind(' ') + 1)) << line;
    // The new view takes the focus as the first one did.
    from = run.command("activate");
    EXPECT_TRUE(run.wait_for("MoveFocus ", from)) << run.record_text();
  }
  const std::string text = run.record_text();
  EXPECT_EQ(text.find("not implemented"), std::string::npos) << text;
  run.command("close");
  EXPECT_EQ(run.program().wait(kPatience), std::optional<DWORD>(0)) << run.record_text();
}

// The window closed by the user ends the process with 0: the stream's thread stopped and joined,
// the view closed, every handler removed. Many times in a row, as the stop's fault showed in most
// runs on two cores or more.
TEST(StandinRuntime, CloseEndsTheProcessWithZeroEveryTime) {
  constexpr int kRuns = 12;
  for (int round = 0; round < kRuns; ++round) {
    StandinRun run;
    run.wait_for_page();
    // The stream has asked for its cookies: its thread is waiting when the window closes.
    ASSERT_TRUE(run.wait_for("GetCookies ")) << run.record_text();
    run.command("close");
    ASSERT_EQ(run.program().wait(kPatience), std::optional<DWORD>(0)) << "run " << round << "\n"
                                                                      << run.record_text() << run.program().output();
    const auto record = run.record();
    EXPECT_TRUE(std::find_if(record.begin(), record.end(),
                             [](const std::string& line) { return starts_with(line, "Close view "); }) != record.end());
    expect_every_handler_removed(record);
  }
}

TEST(StandinRuntime, TheEndOfTheSessionSavesTheWindowState) {
  DeleteFileW(state_file().c_str());
  StandinRun run;
  run.wait_for_page();
  run.command("end-session");
  EXPECT_EQ(run.program().wait(kPatience), std::optional<DWORD>(0)) << run.record_text();
  const std::string text = run.record_text();
  // The session may end: the answer is TRUE.
  EXPECT_NE(text.find("WM_QUERYENDSESSION answered 1"), std::string::npos) << text;
  EXPECT_FALSE(testing::read_file(state_file()).empty()) << to_utf8(state_file());
  const std::string log = run.program().output();
  EXPECT_NE(log.find("registered for a restart"), std::string::npos) << log;
}

std::optional<std::wstring> clipboard_text() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT); data != nullptr) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data)); chars != nullptr) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

TEST(StandinRuntime, CopyLinkReachesTheClipboard) {
  StandinRun run;
  run.wait_for_page();
  const std::string link = "https://tides.example/read?about=" + testing::unique_name("copy");
  const std::size_t from = run.command("context-menu " + link + "|Copy Link");
  ASSERT_TRUE(run.wait_for("context menu chose Copy Link", from)) << run.record_text();
  EXPECT_TRUE(testing::pump_messages_until([&] { return clipboard_text() == to_wide(link); }, kPatience))
      << to_utf8(clipboard_text().value_or(L"(nothing)"));
  run.command("close");
  EXPECT_EQ(run.program().wait(kPatience), std::optional<DWORD>(0)) << run.record_text();
}

// A download the page starts: the program chooses the file, lets the runtime go on (its deferral
// completed), and marks the file as from the internet once the runtime has written it.
TEST(StandinRuntime, ADownloadArrivesWithTheMarkOfTheWeb) {
  StandinRun run;
  run.wait_for_page();
  const std::string name = testing::unique_name("invite") + ".ics";
  const std::size_t from = run.command("download https://app.tidewell.test/invites/" + name);
  const auto completed = run.wait_for("download completed ", from);
  ASSERT_TRUE(completed) << run.record_text() << run.program().output();
  const std::string line = run.record()[*completed];
  const std::wstring path = to_wide(line.substr(std::string("download completed ").size()));
  EXPECT_NE(path.find(to_wide(name)), std::wstring::npos) << line;
  EXPECT_FALSE(testing::read_file(path).empty()) << line;
  const std::string text = run.record_text();
  EXPECT_NE(text.find("Deferral.Complete"), std::string::npos) << text;
  EXPECT_EQ(text.find("not implemented"), std::string::npos) << text;
  if (testing::keeps_streams(path)) {
    std::string mark;
    testing::pump_messages_until(
        [&] {
          mark = testing::read_file(path + L":Zone.Identifier");
          return !mark.empty();
        },
        kPatience);
    EXPECT_NE(mark.find("ZoneId=3"), std::string::npos) << mark;
  }
  run.command("close");
  // The program's own end: what it opened the file with may still run, and goes with the test.
  EXPECT_EQ(WaitForSingleObject(run.program().process(), 60'000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD status = 1;
  GetExitCodeProcess(run.program().process(), &status);
  EXPECT_EQ(status, 0u) << run.record_text();
  DeleteFileW(path.c_str());
}

// A runtime that does not start and a controller it cannot make: the user is told what failed (not
// that the runtime is missing), and the program ends with 101.
TEST(StandinRuntime, AStartThatFailsSaysWhatFailed) {
  const struct {
    const char* fail;
    const char* says;
    const char* logged;
  } cases[] = {
      {"environment", "is installed but did not start", "could not start the web view runtime"},
      {"controller", "could not make its web view", "could not create the web view"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    StandinRun run(c.fail);
    const HWND box = run.program().wait_for_message_box(kPatience);
    ASSERT_NE(box, nullptr) << run.record_text() << run.program().output();
    const std::string text = to_utf8(testing::message_box_text(box));
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_EQ(text.find("which is not installed"), std::string::npos) << text;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.program().wait(kPatience), std::optional<DWORD>(101));
    const std::string log = run.program().output();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace tidewell::platform::win32
