// The web view's events mapped onto the window's settings and back, driven through fakes of the
// SDK's event-argument interfaces (sdk_fakes.h) as the runtime would raise them: what the shell's
// handlers are asked, and what the event is left with (cancelled, handled, the result path, the
// deferral completed).

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "recovery/error_page.h"
#include "sdk_fakes.h"
#include "win32/context_menu/context_menu.h"
#include "win32/downloads/download_starting.h"
#include "win32/navigation/web_view_navigation.h"
#include "win32/page_commands/web_messages.h"
#include "win32/recovery/load_events.h"
#include "win32/shortcuts/accelerator_keys.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {
namespace {

using namespace testing;
using navigation::NavigationStage;

// The address the tests' window shows its error page under.
const std::string kErrorPage = to_utf8(kErrorPageOrigin) + "/0123456789abcdef0123456789abcdef";

// One navigation and what must come of it. The fields with defaults come last, so a case spells
// out only as many of them as it needs; {} for let_go means that the outcome follows the shell's
// answer.
struct NavigationCase {
  const char* name;
  std::wstring url;
  bool top_level;
  bool answer;                          // the shell's navigation handler, at every stage
  // An empty list means that the window decides alone and the shell must not be asked.
  std::vector<NavigationStage> stages;  // asked, in order
  bool error_page_asked = false;        // the shell has just asked for its error page (at kErrorPage)
  std::optional<bool> let_go = {};      // unset: as the shell answered
  bool leaves_error_page = false;       // a web page let go at the top: the error page is no longer shown
  BOOL redirected = FALSE;              // the runtime says a redirect led here
};

// Drives on_navigation_starting directly and checks the stages the shell was asked about, the
// cancel flag, and whether the error page still counts as shown. The shell gives the same answer
// at every stage, so a refused navigation stops after the first question: its list holds Requested
// alone.
TEST(WebViewEvents, NavigationStartingIsCancelledUnlessTheShellLetsItGo) {
  // The stages are separate questions put in a fixed order. A redirect at the top starts with
  // RedirectRequested in place of Requested and skips TopLevelStarted, while a frame ends with
  // FrameResponse.
  const std::vector<NavigationStage> top_stages{NavigationStage::Requested, NavigationStage::TopLevelStarted,
                                                NavigationStage::TopLevelRequested};
  const std::vector<NavigationStage> redirect_stages{NavigationStage::RedirectRequested,
                                                     NavigationStage::TopLevelRequested};
  const std::vector<NavigationStage> frame_stages{NavigationStage::Requested, NavigationStage::FrameResponse};
  const std::vector<NavigationStage> requested{NavigationStage::Requested};
  // Addresses under the error page's origin are settled without the shell. The one just asked for
  // goes through although the answer is false, and a different path there is stopped although the
  // answer is true. The sign-in addresses in a frame show the reverse mix: the shell is asked at
  // Requested and says yes, yet let_go is false.
  const NavigationCase cases[] = {
      {"top-level allowed", L"https://app.tidewell.test/calendar", true, true, top_stages, false, {}, true},
      {"top-level refused", L"https://elsewhere.example/", true, false, requested},
      {"frame allowed", L"https://embed.example/frame", false, true, frame_stages},
      {"frame refused", L"javascript:alert(1)", false, false, requested},
      {"the shell's own error page", to_wide(kErrorPage), true, false, {}, true, true},
      {"an earlier error page's address, from history",
       to_wide(to_utf8(kErrorPageOrigin) + "/00ff"),
       true,
       true,
       {},
       true,
       false},
      {"the error page's origin before any error page", to_wide(kErrorPage), true, true, {}, false, false},
      {"a page's about:blank right after the shell asked for its error page", L"about:blank", true, true, top_stages,
       true},
      {"a page's data: document right after the shell asked for its error page", L"data:text/html,<p>hi", true, false,
       requested, true},
      {"a data: page nobody awaited", L"data:text/html,<p>hi", true, false, requested},
      {"a service page while the error page is shown",
       L"https://app.tidewell.test/calendar",
       true,
       true,
       top_stages,
       true,
       {},
       true},
      {"a frame's data: document while the error page is shown", L"data:text/html,<p>hi", false, false, requested,
       true},
      // The shell lets these go at Requested (it cannot tell a frame's from the top level's): the
      // frame's own rules stop them.
      {"the Google sign-in's start in a frame", L"https://app.tidewell.test/oauth/google?next=%2F", false, true,
       requested, false, false},
      {"the desktop sign-in's start in a frame", L"https://app.tidewell.test/auth/desktop/start", false, true,
       requested, false, false},
      {"the claim in a frame, even one the shell awaits", L"https://app.tidewell.test/auth/desktop/claim?code=x", false,
       true, requested, false, false},
      {"the sign-in's start at the top is the shell's to carry out",
       L"https://app.tidewell.test/oauth/google",
       true,
       true,
       top_stages,
       false,
       {},
       true},
      // A server's redirect: only to the network.
      {"a redirect to a file at the top", L"file:///C:/Windows/win.ini", true, true, {}, false, false, false, TRUE},
      {"a redirect to about:blank at the top", L"about:blank", true, true, {}, false, false, false, TRUE},
      {"a redirect to data: in a frame", L"data:text/html,<p>hi", false, true, {}, false, false, false, TRUE},
      {"a redirect to another program's scheme", L"tidewell://auth?code=x", false, true, {}, false, false, false, TRUE},
      {"a redirect to the service",
       L"https://app.tidewell.test/calendar",
       true,
       true,
       redirect_stages,
       false,
       {},
       true,
       TRUE},
      {"a redirect to the error page's address", to_wide(kErrorPage), true, true, {}, true, true, false, TRUE},
  };
  for (const NavigationCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, NavigationStage>> asked;
    WindowSettings settings;
    settings.navigation = [&](std::string_view url, NavigationStage stage) {
      // The view is copied into a string because the list is read after the call has returned,
      // when the viewed text may be gone.
      asked.emplace_back(std::string(url), stage);
      return c.answer;
    };
    FakeNavigationStarting args(c.url);
    args.redirected = c.redirected;
    // The error page is shown in every case: only a web page let go at the top ends that.
    ErrorPageState error_page{c.error_page_asked ? kErrorPage : std::string(), "<p>error</p>", true};
    // The state is passed by pointer because the mapping changes it: letting a web page go at the
    // top sets showing to false. Letting about:blank go does not, so those cases expect it to stay
    // true.
    EXPECT_EQ(on_navigation_starting(settings, &args, c.top_level, &error_page), S_OK);
    EXPECT_EQ(error_page.showing, !c.leaves_error_page);
    // The loop below indexes both lists by one counter, so a difference in length has to end the
    // test first.
    ASSERT_EQ(asked.size(), c.stages.size());
    for (std::size_t i = 0; i < asked.size(); ++i) {
      EXPECT_EQ(asked[i].first, to_utf8(c.url));
      EXPECT_EQ(asked[i].second, c.stages[i]);
    }
    // The optional tells a cancel flag that was written from one left alone. The mapping must
    // write it even when the navigation may go on.
    ASSERT_TRUE(args.cancel.has_value());
    // True on the left means let go. For the shell's own error page the answer is false but let_go
    // is true, so cancel must be FALSE; for the claim in a frame the answer is true but let_go is
    // false, so cancel must be set.
    EXPECT_EQ(*args.cancel == FALSE, c.let_go.value_or(c.answer));
    EXPECT_EQ(args.references, 1u);
  }
}

// Checks two halves of one rule: the address is made anew on each call, and page_address
// translates only the address currently shown.
TEST(WebViewEvents, TheErrorPagesAddressIsNewEachTimeAndReadsAsTheCoresErrorPage) {
  const std::string first = new_error_page_address();
  const std::string second = new_error_page_address();
  const std::string origin = to_utf8(kErrorPageOrigin) + "/";
  ASSERT_TRUE(first.starts_with(origin));
  // Origin already ends in the slash, so exactly 32 characters follow it.
  EXPECT_EQ(first.size(), origin.size() + 32);
  EXPECT_NE(first, second);
  const ErrorPageState shown{first, "<p>error</p>", true};
  EXPECT_EQ(page_address(first, shown), recovery::kErrorPageAddress);
  // The second address has the same origin but is not the one in the state, so it comes back
  // unchanged. Matching on the origin alone would break this.
  EXPECT_EQ(page_address(second, shown), second);
  EXPECT_EQ(page_address("https://app.tidewell.test/calendar", shown), "https://app.tidewell.test/calendar");
  // With no error page and no document address the result is empty: two missing addresses must not
  // be taken for a match.
  EXPECT_EQ(page_address("", ErrorPageState{}), "");
}

// A throw leaves the mapping before it has an answer, so the cancellation has to be in place
// before the shell is asked and be taken back only on a yes. A handler that was not set ends the
// same way.
TEST(WebViewEvents, NavigationWhoseHandlerThrowsOrIsMissingStaysCancelled) {
  // Through the handler object the runtime calls: its barrier catches, and the load stays stopped.
  WindowSettings throwing;
  throwing.navigation = [](std::string_view, NavigationStage) -> bool { throw std::runtime_error("handler failed"); };
  WindowSettings missing;
  // Pointers to the two settings let one loop body serve both. The lambda copies the pointer, and
  // the settings outlive the handler object.
  for (const WindowSettings* settings : {&throwing, &missing}) {
    auto handler = make_handler<ICoreWebView2NavigationStartingEventHandler>(
        IID_ICoreWebView2NavigationStartingEventHandler, "test navigation",
        [settings](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          return on_navigation_starting(*settings, args, true);
        });
    FakeNavigationStarting args(L"https://app.tidewell.test/calendar");
    // The exception must not cross the COM call: the runtime sees S_OK and learns the outcome from
    // the cancel flag.
    EXPECT_EQ(handler->Invoke(nullptr, &args), S_OK);
    ASSERT_TRUE(args.cancel.has_value());
    EXPECT_NE(*args.cancel, FALSE);
  }
}

struct NewWindowCase {
  const char* name;
  const wchar_t* url;
  BOOL user_initiated;
  bool has_handler;
  bool handler_throws;
};

// The defaulted comparison lets whole lists of questions be compared in one expectation, which
// checks count, order and contents together.
struct NewWindowAsked {
  std::string url;
  bool user_gesture;
  friend bool operator==(const NewWindowAsked&, const NewWindowAsked&) = default;
};

// Whatever the shell does with the request, the event must end handled, with no new window given
// and no deferral taken. Handled without a window is what keeps the runtime from opening a popup
// of its own.
TEST(WebViewEvents, NewWindowRequestIsAlwaysHandledWithoutAWindow) {
  const NewWindowCase cases[] = {
      {"link on a click", L"https://docs.example/help", TRUE, true, false},
      {"script without a click", L"https://ads.example/", FALSE, true, false},
      {"no handler", L"https://docs.example/help", TRUE, false, false},
      {"handler throws", L"mailto:someone@example.com", TRUE, true, true},
  };
  for (const NewWindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<NewWindowAsked> asked;
    WindowSettings settings;
    if (c.has_handler) {
      settings.new_window = [&](std::string_view url, bool user_gesture) {
        // Recorded before the throw, so the throwing case too proves that the shell was given the
        // address.
        asked.push_back({std::string(url), user_gesture});
        if (c.handler_throws) throw std::runtime_error("handler failed");
      };
    }
    auto handler = make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
        IID_ICoreWebView2NewWindowRequestedEventHandler, "test new window",
        [&settings](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
          return on_new_window_requested(settings, args);
        });
    FakeNewWindowRequested args(c.url, c.user_initiated);
    EXPECT_EQ(handler->Invoke(nullptr, &args), S_OK);
    ASSERT_TRUE(args.handled.has_value());
    EXPECT_NE(*args.handled, FALSE);
    EXPECT_FALSE(args.new_window_set);
    EXPECT_FALSE(args.deferral_taken);
    std::vector<NewWindowAsked> expected;
    // The runtime's BOOL must reach the shell as a plain bool: TRUE for the click gives true,
    // FALSE for the script gives false. Without a handler the expected list stays empty.
    if (c.has_handler) expected.push_back({to_utf8(c.url), c.user_initiated != FALSE});
    EXPECT_EQ(asked, expected);
  }
}

// How the download's job reaches the UI thread: run at once, held for later, or refused because
// the loop has ended.
enum class Post { Now, Later, Refused };

// One download as it starts. post and answer are what the test's surroundings do; the last three
// fields are the state that must result.
struct DownloadCase {
  const char* name;
  Post post;
  bool has_handler;
  // Replace is a yes that also changes the destination. Keep is a mere filler in the two cases
  // where the shell is not asked.
  enum class Answer { Keep, Replace, Refuse, Throw } answer;
  bool cancelled;
  const wchar_t* result_path;  // what the event is left with
  bool handler_asked;
};

// The mapping posts a job that asks the shell, so the event can return before there is an answer.
// The test varies both how the job is taken and what the shell says, then checks that the event
// ends settled in each combination: cancelled or not, the right path, the deferral completed and
// no reference kept.
TEST(WebViewEvents, DownloadStartingAsksTheShellAfterTheEventAndAlwaysCompletesTheDeferral) {
  using Answer = DownloadCase::Answer;
  // Only a yes lets a download go on. A no, a throw, a job that could not be posted and a missing
  // handler all end with the download cancelled and the path as the runtime proposed it.
  const DownloadCase cases[] = {
      {"kept destination", Post::Now, true, Answer::Keep, false, L"C:\\Users\\u\\Downloads\\report.pdf", true},
      {"destination replaced", Post::Now, true, Answer::Replace, false, L"C:\\Users\\u\\Downloads\\report (2).pdf",
       true},
      {"refused", Post::Now, true, Answer::Refuse, true, L"C:\\Users\\u\\Downloads\\report.pdf", true},
      {"handler throws", Post::Now, true, Answer::Throw, true, L"C:\\Users\\u\\Downloads\\report.pdf", true},
      {"asked later", Post::Later, true, Answer::Keep, false, L"C:\\Users\\u\\Downloads\\report.pdf", true},
      {"loop ended", Post::Refused, true, Answer::Keep, true, L"C:\\Users\\u\\Downloads\\report.pdf", false},
      {"no handler", Post::Now, false, Answer::Keep, true, L"C:\\Users\\u\\Downloads\\report.pdf", false},
  };
  for (const DownloadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DownloadStarted> asked;
    WindowSettings settings;
    if (c.has_handler) {
      // This callback also receives the end of the download, which is a different alternative of
      // the event. get_if returns null for that one, so it is passed over instead of being
      // recorded as a second start.
      settings.download = [&](DownloadEvent& event) {
        auto* started = std::get_if<DownloadStarted>(&event);
        if (started == nullptr) return true;
        // The copy is taken before the switch changes anything, so the destination checked later
        // is the one the shell was shown, even in the replaced case.
        asked.push_back(*started);
        switch (c.answer) {
          case Answer::Keep: return true;
          // Writes through the pointer into the caller's event. That is how a new path gets back
          // to the mapping, which puts it into the result path.
          case Answer::Replace: started->destination = "C:\\Users\\u\\Downloads\\report (2).pdf"; return true;
          case Answer::Refuse: return false;
          case Answer::Throw: throw std::runtime_error("handler failed");
        }
        return false;
      };
    }
    // Jobs kept for the Later case, run by hand after the event has returned.
    std::deque<std::function<void()>> held;
    // As the UI queue runs a job: inside a barrier.
    const auto run = [](const std::function<void()>& job) {
      // Without this the throwing case would unwind through on_download_starting, because
      // Post::Now runs the job inside that call. Since the exception ends here, the job itself
      // must have left the download cancelled and the deferral completed.
      try {
        job();
      } catch (...) {
      }
    };
    const PostJob post = [&](std::function<void()> job) {
      // False means the job was dropped and will not run, so the mapping has to settle the event
      // itself.
      if (c.post == Post::Refused) return false;
      if (c.post == Post::Now) {
        run(job);
      } else {
        held.push_back(std::move(job));
      }
      return true;
    };
    {
      FakeDownloadOperation operation(L"https://app.tidewell.test/files/report.pdf");
      FakeDownloadStarting args(operation, L"C:\\Users\\u\\Downloads\\report.pdf");
      EXPECT_EQ(on_download_starting(settings, 9, "https://app.tidewell.test/calendar", &args, post), S_OK);
      if (c.post == Post::Later) {
        // The event has returned and the runtime waits on the deferral, the download held.
        EXPECT_EQ(args.deferral.completed, 0);
        // The download is marked cancelled while the question is open, and only a yes clears the
        // mark. In the case asked later, cancel is TRUE here and FALSE at the check after the job
        // has run.
        EXPECT_NE(args.cancel.value_or(FALSE), FALSE);
        for (auto& job : held) run(job);
        // Destroying the held jobs releases the references they captured. If they stayed in the
        // queue, the reference counts checked below would still include them.
        held.clear();
      }
      ASSERT_TRUE(args.handled.has_value());
      EXPECT_NE(*args.handled, FALSE);  // the runtime's own download UI stays closed
      // Together with the next check this allows two outcomes: no deferral taken and none
      // completed, or one taken and completed once. A deferral left open would keep the runtime
      // waiting.
      EXPECT_EQ(args.deferral.completed, args.deferrals);
      EXPECT_LE(args.deferrals, 1);
      EXPECT_EQ(args.cancel.value_or(FALSE) != FALSE, c.cancelled);
      EXPECT_EQ(args.result_file_path, c.result_path);
      // Guards asked[0] below, and shows that the shell is asked at most once for a download.
      ASSERT_EQ(asked.size(), c.handler_asked ? 1u : 0u);
      if (c.handler_asked) {
        EXPECT_EQ(asked[0].id, 9u);
        EXPECT_EQ(asked[0].url, "https://app.tidewell.test/files/report.pdf");
        EXPECT_EQ(asked[0].page_url, "https://app.tidewell.test/calendar");
        EXPECT_EQ(asked[0].destination, "C:\\Users\\u\\Downloads\\report.pdf");
      }
      // Every reference the mapping took is given back once the jobs are gone.
      EXPECT_EQ(args.references, 1u);
      // The deferral is part of the fake arguments and keeps its own count, so a job that held on
      // to it would show up here and not in the arguments' count.
      EXPECT_EQ(args.deferral.references, 1u);
      // The runtime's operation holds the end's handler, never the other way round.
      EXPECT_EQ(operation.references, 1u);
      // Ends the operation while the fakes and the settings are still alive, so an end handler
      // that is still subscribed has valid objects to work with.
      operation.end(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE, L"");
    }
  }
}

// One way for a download to end, and the report the shell must get. path is set only on success
// and error has text only on failure.
struct DownloadEndCase {
  const char* name;
  COREWEBVIEW2_DOWNLOAD_STATE state;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason;
  bool success;
  std::optional<std::string> path;
  std::string error;
};

// The start is run first, because that is where the mapping subscribes to the operation's state.
// The end is then raised by hand, and the report must carry the id given at the start, here 4.
TEST(WebViewEvents, ADownloadsEndIsReportedOnceWithItsPathOrReason) {
  const DownloadEndCase cases[] = {
      {"completed", COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE, true,
       "C:\\Users\\u\\Downloads\\report.pdf", ""},
      {"disk full", COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE,
       false, std::nullopt, "the disk is full"},
      {"cancelled by the user", COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
       COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED, false, std::nullopt, "cancelled"},
  };
  for (const DownloadEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DownloadFinished> finished;
    WindowSettings settings;
    settings.download = [&](DownloadEvent& event) {
      if (auto* end = std::get_if<DownloadFinished>(&event)) finished.push_back(*end);
      return true;
    };
    FakeDownloadOperation operation(L"https://app.tidewell.test/files/report.pdf");
    {
      // The arguments live only in this inner block. The end arrives after they are destroyed, so
      // the report cannot draw on them and has to use what was kept from the start and the
      // operation.
      FakeDownloadStarting args(operation, L"C:\\Users\\u\\Downloads\\report.pdf");
      on_download_starting(settings, 4, "", &args, [](std::function<void()> job) {
        job();
        return true;
      });
    }
    // A state change to in progress is not an end: nothing is reported, and the subscription has
    // to survive it for the real end that follows.
    operation.end(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE, L"");
    EXPECT_TRUE(finished.empty());
    operation.end(c.state, c.reason, L"C:\\Users\\u\\Downloads\\report.pdf");
    operation.end(c.state, c.reason, L"C:\\Users\\u\\Downloads\\report.pdf");  // no second report
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].id, 4u);
    EXPECT_EQ(finished[0].url, "https://app.tidewell.test/files/report.pdf");
    EXPECT_EQ(finished[0].success, c.success);
    // The fake is given the same path in every case, yet an interrupted download must report none,
    // as there is no finished file to point to.
    EXPECT_EQ(finished[0].path, c.path);
    EXPECT_EQ(finished[0].error, c.error);
    // The handler takes itself off the operation once the end is reported. That breaks the tie
    // between the two and is checked together with the reference count below.
    EXPECT_EQ(operation.removed, 1);
    EXPECT_EQ(operation.references, 1u);
  }
}

// One message from a page. command and reply are separate because a malformed request gets a reply
// although the shell is not asked.
struct MessageCase {
  const char* name;
  const wchar_t* json;
  bool top_level;
  enum class Answer { Value, Failure } answer;
  std::optional<std::string> command;   // what the shell is asked; nullopt: not asked
  std::optional<nlohmann::json> reply;  // what goes back; nullopt: nothing
};

// Follows a message from the page to the shell's page_command and back to the page. Only a request
// on the tidewell-ipc channel gets a reply; other messages are dropped in silence. The page's text
// supplies the command and its arguments, while the sender's addresses and level come from outside
// it.
TEST(WebViewEvents, WebMessagesFromTheTopAndFromFramesAreCommandsWithTheRuntimesSender) {
  using Answer = MessageCase::Answer;
  // The answer to a request with an id but no cmd. It repeats the id, 3, so that the page can
  // match the refusal to its request.
  const nlohmann::json refused = {
      {"channel", "tidewell-ipc"}, {"kind", "reply"}, {"id", 3}, {"ok", false}, {"error", "command refused"}};
  const MessageCase cases[] = {
      {"top-level request",
       LR"({"channel":"tidewell-ipc","kind":"request","id":3,"cmd":"plugin:notification|notify","args":{"a":1}})", true,
       Answer::Value, "plugin:notification|notify",
       nlohmann::json{{"channel", "tidewell-ipc"}, {"kind", "reply"}, {"id", 3}, {"ok", true}, {"value", {{"x", 2}}}}},
      {"frame request, failed",
       LR"({"channel":"tidewell-ipc","kind":"request","id":3,"cmd":"plugin:opener|open_url","args":{}})", false,
       Answer::Failure, "plugin:opener|open_url",
       nlohmann::json{
           {"channel", "tidewell-ipc"}, {"kind", "reply"}, {"id", 3}, {"ok", false}, {"error", "not allowed"}}},
      {"request without a command", LR"({"channel":"tidewell-ipc","kind":"request","id":3})", true, Answer::Value,
       std::nullopt, refused},
      {"someone else's message", LR"({"type":"ping"})", true, Answer::Value, std::nullopt, std::nullopt},
      {"a reply echoed back", LR"({"channel":"tidewell-ipc","kind":"reply","id":3,"ok":true})", true, Answer::Value,
       std::nullopt, std::nullopt},
      {"not JSON of ours", LR"("just a string")", false, Answer::Value, std::nullopt, std::nullopt},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Owns its strings, because the command, the arguments and the sender's addresses arrive as
    // views and are compared after the call.
    struct Asked {
      std::string command, args, document_url, view_url;
      bool top_level;
    };
    std::vector<Asked> asked;
    WindowSettings settings;
    settings.page_command = [&](std::string_view command, std::string_view args, const PageCommandSender& sender,
                                WindowSettings::PageReply reply) {
      asked.push_back({std::string(command), std::string(args), std::string(sender.document_url),
                       std::string(sender.view_url), sender.top_level});
      if (c.answer == Answer::Value) {
        // The text is JSON and goes into the reply as a value, not as a quoted string: {"x":2} has
        // to come back as an object under "value". A failure comes back as ok false with the
        // error's text.
        reply(std::string(R"({"x":2})"));
      } else {
        reply(Error{"not allowed"});
      }
    };
    std::vector<std::string> sent;
    // The first argument is the document that sent the message and plays the runtime's part. It
    // differs from the view's address passed below, so mixing the two up would fail the sender
    // checks.
    FakeWebMessage args(L"https://embed.example/widget", c.json);
    EXPECT_EQ(on_web_message(settings, &args, c.top_level, "https://app.tidewell.test/calendar",
                             [&](const std::string& json) { sent.push_back(json); }),
              S_OK);
    if (c.command) {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].command, *c.command);
      // The sender is the runtime's word, whatever the message says.
      EXPECT_EQ(asked[0].document_url, "https://embed.example/widget");
      EXPECT_EQ(asked[0].top_level, c.top_level);
      EXPECT_EQ(asked[0].view_url, "https://app.tidewell.test/calendar");
    } else {
      EXPECT_TRUE(asked.empty());
    }
    if (c.reply) {
      ASSERT_EQ(sent.size(), 1u);
      // Both sides are compared as parsed JSON, so the order of keys and the spacing in the sent
      // text do not matter.
      EXPECT_EQ(nlohmann::json::parse(sent[0]), *c.reply);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

// One key event and its outcome. There are three: the command runs and the key is consumed, the
// command runs and the page gets the key too, or nothing runs and the key is left alone.
struct KeyCase {
  const char* name;
  COREWEBVIEW2_KEY_EVENT_KIND kind;
  UINT key;
  KeyModifiers modifiers;
  std::optional<shortcuts::Command> runs;  // nullopt: the key goes on to the page and the runtime
  bool to_page = false;                    // a command that runs and the page still gets the key
};

// Handled is the switch under test. Set, it keeps the key from the page; left unset, it lets the
// key through. The modifiers are passed beside the event, so a case can give them without touching
// the real keyboard.
TEST(WebViewEvents, AcceleratorKeysRunTheCoresCommandsAndLeaveThePageFirstOnesToThePageToo) {
  using shortcuts::Command;
  constexpr auto down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  // Keys are virtual key codes, not characters. VK_OEM_PLUS zooms in with or without Shift, while
  // VK_OEM_2 opens the shortcuts only with Shift. Alt+Left uses the system key kind because
  // Windows reports keys pressed with Alt that way, and the release of F5 must not reload a second
  // time.
  const KeyCase cases[] = {
      {"F5", down, VK_F5, {}, Command::Reload},
      {"Ctrl+R", down, 'R', {.control = true}, Command::Reload},
      {"Ctrl+Shift+R", down, 'R', {.control = true, .shift = true}, Command::ReloadBypassingCache},
      {"Alt+Left, a system key", COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN, VK_LEFT, {.alt = true}, Command::Back},
      {"Ctrl+=", down, VK_OEM_PLUS, {.control = true}, Command::ZoomIn},
      {"Ctrl+Shift+= is Ctrl++", down, VK_OEM_PLUS, {.control = true, .shift = true}, Command::ZoomIn},
      {"Ctrl+keypad -", down, VK_SUBTRACT, {.control = true}, Command::ZoomOut},
      {"Ctrl+0", down, '0', {.control = true}, Command::ZoomReset},
      {"F11", down, VK_F11, {}, Command::FullScreen},
      {"Ctrl+W", down, 'W', {.control = true}, Command::Close},
      {"Ctrl+Shift+I", down, 'I', {.control = true, .shift = true}, Command::Inspector},
      // The runtime's browser keys are off: the shell runs these, and the page still gets them.
      {"Ctrl+F goes to the page first", down, 'F', {.control = true}, Command::Find, true},
      {"Ctrl+P goes to the page first", down, 'P', {.control = true}, Command::Print, true},
      {"Ctrl+? goes to the page first", down, VK_OEM_2, {.control = true, .shift = true}, Command::ShowShortcuts, true},
      {"the menu key opens the runtime's menu", down, VK_APPS, {}, std::nullopt},
      {"F5 released", COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, VK_F5, {}, std::nullopt},
      {"Ctrl+/ is no shortcut", down, VK_OEM_2, {.control = true}, std::nullopt},
      {"a plain letter", down, 'R', {}, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<shortcuts::Command> ran;
    FakeAcceleratorKey args(c.kind, c.key);
    EXPECT_EQ(on_accelerator_key(&args, c.modifiers, [&](shortcuts::Command command) { ran.push_back(command); }),
              S_OK);
    if (c.runs) {
      // Compares the whole list, so a command that ran twice for one key press would fail.
      EXPECT_EQ(ran, std::vector<shortcuts::Command>{*c.runs});
      if (c.to_page) {
        EXPECT_FALSE(args.handled.has_value());
      } else {
        ASSERT_TRUE(args.handled.has_value());
        EXPECT_NE(*args.handled, FALSE);
      }
    } else {
      EXPECT_TRUE(ran.empty());
      EXPECT_FALSE(args.handled.has_value());
    }
  }
}

// Checks how the runtime's reports become inputs for recovery: a finished load is a committed page
// or a failure with its reason, and an ended process matters only when it was the page's renderer.
// An empty optional means there is nothing to recover from.
TEST(WebViewEvents, LoadEndsBecomeRecoveryInputs) {
  const std::string url = "https://app.tidewell.test/calendar";
  // The first argument is success. With TRUE the error status carries no reason, and the result
  // must be a committed page.
  FakeNavigationCompleted committed(TRUE, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  const auto page = load_input(&committed, url);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(std::get<recovery::PageCommitted>(*page).url, url);

  // Only some runtime statuses have a reason of their own. The last row shows one without, which
  // must still count as a failure, under Other.
  const std::pair<COREWEBVIEW2_WEB_ERROR_STATUS, recovery::LoadError> failures[] = {
      {COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED, recovery::LoadError::NoNetwork},
      {COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED, recovery::LoadError::HostNotFound},
      {COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, recovery::LoadError::Refused},
      {COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT, recovery::LoadError::TimedOut},
      {COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID, recovery::LoadError::Certificate},
      {COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR, recovery::LoadError::Other},
  };
  for (const auto& [status, error] : failures) {
    SCOPED_TRACE(static_cast<int>(status));
    FakeNavigationCompleted failed(FALSE, status);
    const auto input = load_input(&failed, url);
    // Ends the test before the optional is dereferenced. std::get then throws if the input is of
    // another kind, which fails the test as well.
    ASSERT_TRUE(input.has_value());
    const auto& load = std::get<recovery::LoadFailed>(*input);
    EXPECT_EQ(load.url, url);
    EXPECT_EQ(load.error, error);
  }
  // A load the policy stopped, or another load replaced, is no failure.
  FakeNavigationCompleted cancelled(FALSE, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
  EXPECT_FALSE(load_input(&cancelled, url).has_value());

  FakeProcessFailed renderer(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  const auto ended = process_input(&renderer, url);
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(std::get<recovery::WebProcessEnded>(*ended).page_url, url);
  // The runtime starts a new GPU process by itself and the page lives on, so this must not set off
  // a recovery.
  FakeProcessFailed gpu(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
  EXPECT_FALSE(process_input(&gpu, url).has_value());
}

// Builds a menu of 15 items with two submenus, filters it in place and compares the names left.
// Besides the names, the filter must mind three things: disabled items go, separators must not end
// up doubled or at an edge, and a submenu's parent goes when nothing is left inside it.
TEST(WebViewEvents, TheContextMenuKeepsOnlyWhatTheCoresRulesNameInEveryLevel) {
  constexpr auto command = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  constexpr auto separator = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
  FakeMenuItem back(L"back", FALSE, command);  // greyed out on the first page: does nothing
  FakeMenuItem reload(L"reload", TRUE, command);
  FakeMenuItem first_line(L"separator", TRUE, separator);
  FakeMenuItem open_link(L"openLinkInNewWindow", TRUE, command);
  FakeMenuItem save_link(L"saveLinkAs", TRUE, command);
  FakeMenuItem copy_link(L"copyLinkLocation", TRUE, command);
  FakeMenuItem second_line(L"separator", TRUE, separator);
  FakeMenuItem copy(L"copy", TRUE, command);
  FakeMenuItem spelling(L"spellCheck", TRUE, command);
  FakeMenuItem save_image(L"saveImageAs", TRUE, command);
  FakeMenuItems submenu;
  submenu.items = {&spelling, &save_image};
  // An allowed item with a submenu of two: spellCheck stays and saveImageAs goes. One entry left
  // is enough to keep the parent.
  FakeMenuItem writing(L"writingDirection", TRUE, command, &submenu);
  FakeMenuItem last_line(L"separator", TRUE, separator);
  FakeMenuItem inspect(L"inspectElement", TRUE, command);
  // Items the rules do not name: one the runtime has today and one a later runtime might add.
  FakeMenuItem share(L"share", TRUE, command);
  FakeMenuItem later(L"openInSidebar", TRUE, command);
  FakeMenuItem select_all(L"selectAll", TRUE, command);
  FakeMenuItem unknown_choice(L"someLaterChoice", TRUE, command);
  FakeMenuItems emptied;
  emptied.items = {&unknown_choice};
  // The name alone would be allowed, as the submenu above shows. This item still has to go,
  // because its only entry is removed and it would open an empty menu.
  FakeMenuItem spelling_menu(L"spellCheck", TRUE, command, &emptied);
  FakeMenuItems menu;
  menu.items = {&back,    &reload, &first_line, &open_link,  &save_link, &copy_link, &second_line,  &copy,
                &writing, &share,  &later,      &select_all, &last_line, &inspect,   &spelling_menu};
  keep_allowed_items(&menu);
  // With the three link items gone, the first two separators meet and one remains between reload
  // and copy. The last separator has only inspectElement and the emptied spelling menu behind it,
  // so it goes with them.
  EXPECT_EQ(menu.names(),
            (std::vector<std::wstring>{L"reload", L"separator", L"copy", L"writingDirection", L"selectAll"}));
  EXPECT_EQ(submenu.names(), std::vector<std::wstring>{L"spellCheck"});
  EXPECT_TRUE(emptied.items.empty());
  // Removed and kept items alike must be back at the test's own reference, so reading an item's
  // name or state leaves nothing held.
  for (const FakeMenuItem* item : {&back, &reload, &open_link, &copy, &writing, &inspect, &share, &later}) {
    EXPECT_EQ(item->references, 1u);
  }
}

// Adds the shell's entries to a menu that is already filtered, then chooses one and checks what it
// runs. Link entries go on top and the page's address at the bottom, each group parted from the
// runtime's items by a separator.
TEST(WebViewEvents, TheShellsEntriesJoinTheMenuAndRunWhenChosen) {
  constexpr auto command = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_COMMAND;
  constexpr auto separator = COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND_SEPARATOR;
  const std::string page = "https://calendar.example.com/calendar";
  const struct {
    const char* name;
    std::wstring link;
    std::string page_url;
    // False makes the factory below return null. The menu must then stay as it was, without
    // entries or stray separators.
    bool runtime_makes_items;
    std::vector<std::wstring> menu;
    std::wstring chosen;  // the entry the user chooses; empty: none
    // The entry handed to the run callback: the action, the label and the text it works on. For a
    // copied link the text is the full address with its scheme.
    context_menu::Entry ran;
  } cases[] = {
      {"a web link on a page",
       L"https://example.org/tide",
       page,
       true,
       {L"Open Link in Browser", L"Copy Link", L"-", L"reload", L"-", L"copy", L"-", L"Copy Page Address"},
       L"Open Link in Browser",
       {context_menu::Action::OpenInBrowser, "Open Link in Browser", "https://example.org/tide"}},
      {"a mail link: copied, never opened from the menu",
       L"mailto:crew@example.com",
       page,
       true,
       {L"Copy Link", L"-", L"reload", L"-", L"copy", L"-", L"Copy Page Address"},
       L"Copy Link",
       {context_menu::Action::CopyText, "Copy Link", "mailto:crew@example.com"}},
      {"the page alone",
       L"",
       page,
       true,
       {L"reload", L"-", L"copy", L"-", L"Copy Page Address"},
       L"Copy Page Address",
       {context_menu::Action::CopyText, "Copy Page Address", page}},
      {"the error page: nothing to share", L"", "tidewell-error://page/", true, {L"reload", L"-", L"copy"}, L"", {}},
      {"a runtime that makes no items", L"https://example.org/tide", page, false, {L"reload", L"-", L"copy"}, L"", {}},
  };
  for (const auto& c : cases) {
    FakeMenuItem reload(L"reload", TRUE, command);
    FakeMenuItem line(L"-", TRUE, separator);
    FakeMenuItem copy(L"copy", TRUE, command);
    FakeMenuItems menu;
    menu.items = {&reload, &line, &copy};
    FakeMenuTarget target;
    target.link = c.link;
    // The menu keeps plain pointers to the items made here, so they must not move as more are
    // added. A deque gives that and a vector would not.
    std::deque<FakeMenuItem> made;
    const MakeMenuItem make = [&](const std::wstring& label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) {
      if (!c.runtime_makes_items) return ComPtr<ICoreWebView2ContextMenuItem>();
      // A separator gets the name "-" whatever label it was asked for with, so it can be told
      // apart in the expected lists.
      made.emplace_back(kind == separator ? L"-" : label, TRUE, kind);
      return ComPtr<ICoreWebView2ContextMenuItem>(&made.back());
    };
    std::vector<context_menu::Entry> ran;
    // target_of joins the link from the runtime's target with the page's address, which comes from
    // the window. An empty link leaves out the link entries.
    add_shell_entries(&menu, target_of(&target, c.page_url), make,
                      [&ran](const context_menu::Entry& entry) { ran.push_back(entry); });
    EXPECT_EQ(menu.names(), c.menu) << c.name;
    EXPECT_TRUE(ran.empty()) << c.name << ": nothing runs before it is chosen";
    if (!c.chosen.empty()) {
      // Finds the entry by its label and chooses it as the user would. A label missing from the
      // menu would leave ran empty and fail the comparison below.
      for (FakeMenuItem* item : menu.items) {
        if (item->name == c.chosen) {
          EXPECT_EQ(item->choose(), S_OK) << c.name;
        }
      }
      EXPECT_EQ(ran, std::vector<context_menu::Entry>{c.ran}) << c.name;
    }
    // Adding entries around the runtime's own items and reading the target must leave no reference
    // behind on either.
    for (const FakeMenuItem* item : {&reload, &line, &copy}) EXPECT_EQ(item->references, 1u) << c.name;
    EXPECT_EQ(target.references, 1u) << c.name;
  }
}

}  // namespace
}  // namespace tidewell::platform::win32
