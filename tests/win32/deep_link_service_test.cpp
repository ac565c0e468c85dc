// The deep-link service as the shell uses it, with later launches as real child processes that
// read their own command line and hand over through the real pipe.

#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/deep_links/deep_link_service.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/common/user_security.h"
#include "win32/deep_links/hand_over_pipe.h"
#include "win32_test_support.h"

namespace tidewell::platform {
namespace {

using namespace std::chrono_literals;
using win32::testing::pump_messages_until;
using win32::testing::run_child;
using win32::testing::test_binary_folder;
using win32::testing::unique_name;

// The helper's exit code is 10 + the Launch it got.
constexpr DWORD kFirst = 10;
constexpr DWORD kHandedOver = 11;
constexpr DWORD kRefused = 12;
constexpr DWORD kAlone = 13;

// A later launch of the shell with `arguments` on its command line.
DWORD launch(const std::string& identifier, const std::wstring& arguments) {
  // The program path is quoted because its folder may contain spaces. The arguments go in as they
  // are, so a row that wants quotes brings its own. The empty wide literal joins with the macro's
  // literal and makes it wide.
  const std::wstring command =
      L"\"" + test_binary_folder() + L"" TIDEWELL_LAUNCH_HELPER L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  // The identifier stays off the command line, which the child searches for a link: an extra
  // argument beside a link would turn the launch into a plain one.
  return run_child(command, L"TIDEWELL_TEST_IDENTIFIER", win32::to_wide(identifier), 60s);
}

// Records what the service announces. The callbacks hold this object's address, so it must stay in
// place for as long as they can run.
struct Subscriber {
  std::vector<std::string> payloads;
  int presented = 0;
  DWORD thread = 0;  // where the last call came from

  void subscribe(DeepLinkService& service) {
    service.subscribe(
        [this](std::string_view payload) {
          // Copied into a string, because the tests read it after the callback has returned.
          payloads.emplace_back(payload);
          thread = GetCurrentThreadId();
        },
        [this](std::string_view token) {
          EXPECT_TRUE(token.empty());
          ++presented;
          thread = GetCurrentThreadId();
        });
  }
};

// One shell and one subscriber serve all the rows, while each row starts a new child process. The
// child's exit code tells how its launch was answered; the subscriber tells what the shell made of
// it.
TEST(DeepLinkService, TheFirstShellTakesLaterLaunchesOnItsUiThread) {
  // A name of its own keeps the children from reaching another test's shell or a Tidewell that is
  // already running.
  const std::string identifier = unique_name("tidewell.test");
  DeepLinkService shell({"tidewell"}, identifier);
  // This test program was started without a link.
  EXPECT_EQ(shell.launch_link(), std::nullopt);
  ASSERT_EQ(shell.claim_or_hand_over(), DeepLinkService::Launch::First) << shell.claim_error();
  Subscriber subscriber;
  subscriber.subscribe(shell);

  struct Case {
    std::string name;
    std::wstring arguments;
    DWORD exit_code;
    std::vector<std::string> payloads;  // what the shell announces for it
    int presented;
  };
  // Makes a link of 9021 characters: over the service's limit, yet well within the 32767 that
  // Windows allows for a command line, so the child still starts.
  const std::string long_code(9000, 'x');
  // A payload is a JSON array holding one link. The scheme comes out in lower case, while the
  // rest, such as %20, stays as written. A row expects either a payload or a presentation, not
  // both. The port 99999999 is above 65535, which is what makes the last link no URL.
  const Case cases[] = {
      {"a sign-in link", L"tidewell://auth?code=abc", kHandedOver, {"[\"tidewell://auth?code=abc\"]"}, 0},
      {"a link written in capitals, as the browser may pass it",
       L"\"TIDEWELL://auth?code=A%20B\"",
       kHandedOver,
       {"[\"tidewell://auth?code=A%20B\"]"},
       0},
      {"a plain launch", L"", kHandedOver, {}, 1},
      {"a link of another scheme is no link: a plain launch", L"https://example.com/", kHandedOver, {}, 1},
      {"two arguments are no link: a plain launch",
       L"tidewell://auth?code=1 tidewell://auth?code=2",
       kHandedOver,
       {},
       1},
      {"a link over the size limit is refused, and the shell shown",
       L"tidewell://auth?code=" + win32::to_wide(long_code),
       kRefused,
       {},
       1},
      {"a link of the scheme that is no URL is refused, and the shell shown",
       L"tidewell://auth:99999999/",
       kRefused,
       {},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, the thread too: an id left from the row before would satisfy the
    // thread check without a new call.
    subscriber.payloads.clear();
    subscriber.presented = 0;
    subscriber.thread = 0;
    EXPECT_EQ(launch(identifier, c.arguments), c.exit_code);
    const bool expects_call = !c.payloads.empty() || c.presented > 0;
    if (expects_call) {
      // Counts both kinds together, so a call of the wrong kind also ends the wait, and the
      // comparisons below show what came instead of a timeout.
      EXPECT_TRUE(pump_messages_until(
          [&] { return subscriber.payloads.size() + subscriber.presented >= c.payloads.size() + c.presented; }, 10s));
      EXPECT_EQ(subscriber.thread, GetCurrentThreadId());
    } else {
      pump_messages_until([] { return false; }, 200ms);
    }
    EXPECT_EQ(subscriber.payloads, c.payloads);
    EXPECT_EQ(subscriber.presented, c.presented);
  }
}

TEST(DeepLinkService, WhatArrivesBeforeTheSubscriptionWaitsForIt) {
  const std::string identifier = unique_name("tidewell.test");
  DeepLinkService shell({"tidewell"}, identifier);
  ASSERT_EQ(shell.claim_or_hand_over(), DeepLinkService::Launch::First) << shell.claim_error();
  // The launch is accepted although nobody has subscribed: the child's answer does not depend on a
  // subscriber.
  EXPECT_EQ(launch(identifier, L"tidewell://auth?code=early"), kHandedOver);
  EXPECT_EQ(launch(identifier, L""), kHandedOver);
  // Delivered to nobody yet: the announcements wait.
  pump_messages_until([] { return false; }, 200ms);

  Subscriber subscriber;
  subscriber.subscribe(shell);
  EXPECT_TRUE(subscriber.payloads.empty());  // not during subscribe(): after it, from the loop
  // Both early launches must arrive, the link as a payload and the plain one as a presentation.
  EXPECT_TRUE(pump_messages_until([&] { return !subscriber.payloads.empty() && subscriber.presented == 1; }, 10s));
  EXPECT_EQ(subscriber.payloads, std::vector<std::string>{"[\"tidewell://auth?code=early\"]"});
}

// No service exists in this process, so the child itself claims the name, link or not.
TEST(DeepLinkService, ALaunchWithNoShellRunningIsTheFirst) {
  EXPECT_EQ(launch(unique_name("tidewell.test"), L"tidewell://auth?code=abc"), kFirst);
}

// Another user's program took the name first: a launch neither hands it its link nor ends with no
// window, it runs alone. Under Wine any program may make a pipe owned by another account; on
// Windows that takes the privilege to restore files, and the test is skipped without it. (Wine
// ignores FILE_FLAG_FIRST_PIPE_INSTANCE, so the squatter keeps to one instance, which is what
// keeps a launch from making a second one there.)
TEST(DeepLinkService, ALaunchFindingAnotherUsersPipeRunsAlone) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  const win32::UniqueLocalMemory owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  struct Case {
    const char* name;
    std::wstring arguments;
  };
  const Case cases[] = {{"a link launch", L"tidewell://auth?code=abc"}, {"a plain launch", L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string identifier = unique_name("tidewell.test");
    const std::wstring name = win32::hand_over_pipe_name(identifier, win32::current_user_sid().value());
    const win32::UniqueFileHandle squatter(
        CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, &attributes));
    if (!squatter && GetLastError() == ERROR_INVALID_OWNER) GTEST_SKIP() << "this account may not name another owner";
    ASSERT_TRUE(squatter) << GetLastError();
    EXPECT_EQ(launch(identifier, c.arguments), kAlone);
  }
}

TEST(DeepLinkService, AShellThatEndedLeavesTheNameFree) {
  const std::string identifier = unique_name("tidewell.test");
  {
    // The inner scope destroys the shell before the launch. If the name outlived it, the child
    // would not exit with kFirst.
    DeepLinkService shell({"tidewell"}, identifier);
    ASSERT_EQ(shell.claim_or_hand_over(), DeepLinkService::Launch::First) << shell.claim_error();
  }
  EXPECT_EQ(launch(identifier, L"tidewell://auth?code=abc"), kFirst);
}

TEST(DeepLinkService, RegistersItsSchemesForThisExecutable) {
  // Registration writes to the current user's registry, so a unique scheme keeps a real tidewell
  // registration untouched.
  const std::string scheme = unique_name("tidewell-test");
  DeepLinkService shell({scheme}, "app.tidewell.desktop");
  const Status registered = shell.register_schemes();
  ASSERT_TRUE(registered) << registered.error();
  wchar_t command[2048];
  // RegGetValueW counts in bytes, not characters. The empty value name asks for the key's default
  // value, and RRF_RT_REG_SZ accepts only a string and ensures it is terminated.
  DWORD bytes = sizeof(command);
  const std::wstring key = L"Software\\Classes\\" + win32::to_wide(scheme) + L"\\shell\\open\\command";
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"", RRF_RT_REG_SZ, nullptr, command, &bytes),
            static_cast<LONG>(ERROR_SUCCESS));
  // The command is already in the buffer, so the scheme's whole key goes before the comparison and
  // a mismatch leaves nothing behind.
  RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + win32::to_wide(scheme)).c_str());
  // The quotes around %1 keep a link in one argument. The file name is this test program's own, so
  // renaming the program means changing it here.
  const std::wstring expected = L"\"" + test_binary_folder() + L"win32_platform_tests.exe\" \"%1\"";
  EXPECT_EQ(std::wstring(command), expected);
}

}  // namespace
}  // namespace tidewell::platform
