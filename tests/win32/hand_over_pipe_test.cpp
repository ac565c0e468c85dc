// The hand-over pipe with real pipes, in this process and across threads.

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "deep_links/deep_links.h"
#include "win32/common/text.h"
#include "win32/common/unique_handle.h"
#include "win32/common/user_security.h"
#include "win32/deep_links/hand_over_pipe.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32 {
namespace {

using namespace std::chrono_literals;
using testing::running_under_wine;
using testing::unique_name;

// The running user's SID as a string; it goes into the pipe's name and is also the owner that the
// pipe is checked against.
std::string user() { return current_user_sid().value(); }

// A test that needs the name more than once calls this once and keeps the result, as both ends
// must meet on the same name.
std::wstring fresh_name() { return hand_over_pipe_name(unique_name("tidewell.test"), user()); }

// A server that takes every message that has the shape of an announcement, or is empty.
struct Recorder {
  // Guards the list, which the server fills from another thread while the test may read it.
  std::mutex mutex;
  std::vector<std::string> received;

  // The callback keeps a pointer to this recorder, so the recorder must outlive the server; the
  // tests declare it first, which destroys it last.
  HandOverServer::Receive receive() {
    return [this](std::string message) {
      const std::lock_guard lock(mutex);
      // Judged before the move below empties the message. A refused message is recorded too, so
      // the list shows what arrived and not what was accepted.
      const bool taken = message.empty() || deep_links::is_string_array_payload(message);
      received.push_back(std::move(message));
      return taken;
    };
  }
  // Hands out a copy, so the caller can compare it without holding the lock.
  std::vector<std::string> all() {
    const std::lock_guard lock(mutex);
    return received;
  }
};

// Claims the name and starts a server on it. A failed call, a name already taken and a server that
// does not start all give nullptr, which the tests assert against.
std::unique_ptr<HandOverServer> serve(const std::wstring& name, Recorder& recorder) {
  Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(name, user());
  if (!pipe || !pipe.value()) return nullptr;
  Result<std::unique_ptr<HandOverServer>> server = HandOverServer::start(std::move(*pipe.value()), recorder.receive());
  return server ? std::move(server.value()) : nullptr;
}

TEST(HandOverPipe, TheNameIsPerUser) {
  EXPECT_EQ(hand_over_pipe_name("app.tidewell.desktop", "S-1-5-21-1-2-3-1001"),
            L"\\\\.\\pipe\\app.tidewell.desktop.DeepLinks.S-1-5-21-1-2-3-1001");
}

// A taken name is an answer and not an error: the result succeeds and the optional in it is empty.
TEST(HandOverPipe, OnlyTheFirstInstanceCanBeCreated) {
  const std::wstring name = fresh_name();
  Result<std::optional<UniqueFileHandle>> first = create_first_pipe_instance(name, user());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first.value().has_value());

  Result<std::optional<UniqueFileHandle>> second = create_first_pipe_instance(name, user());
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second.value().has_value());

  // What the system says to a second first instance: access denied on Windows, pipe busy on Wine.
  const UniqueFileHandle raw(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                              PIPE_TYPE_MESSAGE, 1, 1, 1, 0, nullptr));
  // Read at once, before a test macro or another system call can overwrite it.
  const DWORD code = GetLastError();
  EXPECT_FALSE(raw);
  EXPECT_EQ(code, running_under_wine() ? static_cast<DWORD>(ERROR_PIPE_BUSY) : static_cast<DWORD>(ERROR_ACCESS_DENIED));

  // Once the holder closes it, the name is free again.
  first.value()->reset();
  Result<std::optional<UniqueFileHandle>> again = create_first_pipe_instance(name, user());
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again.value().has_value());
}

// Reads the security back from the open pipe itself: the user must own it, and the access list
// must hold one entry, which allows that same user.
TEST(HandOverPipe, OnlyTheUserHasAccess) {
  Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(fresh_name(), user());
  ASSERT_TRUE(pipe && pipe.value().has_value());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(
      GetSecurityInfo(pipe.value()->get(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      &owner, nullptr, &dacl, nullptr, &descriptor),
      static_cast<DWORD>(ERROR_SUCCESS));
  // The owner and the access list point into this block, so they are valid only while it is held
  // and are not freed on their own.
  const UniqueLocalMemory owned(descriptor);
  PSID expected = nullptr;
  ASSERT_TRUE(ConvertStringSidToSidW(to_wide(user()).c_str(), &expected));
  const UniqueLocalMemory owned_expected(expected);
  EXPECT_TRUE(EqualSid(owner, expected));
  // A null access list would let everyone in, and the lines below could not read it.
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  // The entry stores the SID inline, beginning at SidStart, so the address of that field is the
  // address of the SID.
  EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), expected));
  Result<bool> ours = owned_by(pipe.value()->get(), user());
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_TRUE(ours.value());
}

TEST(HandOverPipe, TheServerAnswersEachMessage) {
  // The 25 bytes are the 23 of the opening up to "code=" and the 2 of the closing quote and
  // bracket, which brings the whole to the limit exactly.
  const std::string longest =
      "[\"tidewell://auth?code=" + std::string(deep_links::kMaxAnnouncementBytes - 25, 'x') + "\"]";
  ASSERT_EQ(longest.size(), deep_links::kMaxAnnouncementBytes);
  struct Case {
    std::string name;
    std::string message;
    HandOver expected;
    // Whether the message reaches the server's callback; false where the client refuses it without
    // sending.
    bool received;
  };
  const Case cases[] = {
      {"a link", "[\"tidewell://auth?code=abc\"]", HandOver::Accepted, true},
      {"two links", "[\"tidewell://auth?code=1\",\"tidewell://auth?code=2\"]", HandOver::Accepted, true},
      {"a plain launch", "", HandOver::Accepted, true},
      {"not an announcement", "{\"link\": 1}", HandOver::Refused, true},
      {"as long as the limit allows", longest, HandOver::Accepted, true},
      {"one byte longer is not even sent", longest + " ", HandOver::Refused, false},
  };
  const std::wstring name = fresh_name();
  Recorder recorder;
  // One server takes all the cases in turn, so the cases after the refused message also show that
  // it went on serving.
  const auto server = serve(name, recorder);
  ASSERT_NE(server, nullptr);
  std::vector<std::string> expected_received;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<HandOver> handed = hand_over(name, c.message, user(), 10s);
    ASSERT_TRUE(handed) << handed.error();
    EXPECT_EQ(handed.value(), c.expected);
    if (c.received) expected_received.push_back(c.message);
  }
  EXPECT_EQ(recorder.all(), expected_received);
}

// A client that does not keep to the limit: the server reads and drops the whole message and
// refuses it, and goes on serving.
TEST(HandOverPipe, TheServerRefusesAMessageOverTheLimit) {
  const std::wstring name = fresh_name();
  Recorder recorder;
  const auto server = serve(name, recorder);
  ASSERT_NE(server, nullptr);
  {
    // Opened by hand, because hand_over would refuse so long a message on its own side. The inner
    // block closes this client before the next one connects.
    UniqueFileHandle pipe(
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(pipe) << GetLastError();
    // A client's handle starts in byte mode, whatever type the server chose.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr));
    // Still an array of one string, three times the limit plus 4 bytes long, so its length is what
    // stands against it.
    const std::string message = "[\"" + std::string(3 * deep_links::kMaxAnnouncementBytes, 'x') + "\"]";
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
    char answer = 0;
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(pipe.get(), &answer, 1, &read, nullptr)) << GetLastError();
    EXPECT_EQ(answer, '0');
  }
  // The callback never saw the message, not even a part of it.
  EXPECT_TRUE(recorder.all().empty());
  EXPECT_EQ(hand_over(name, "[\"tidewell://auth?code=after\"]", user(), 10s).value(), HandOver::Accepted);
}

TEST(HandOverPipe, LaunchesAtOnceAreServedOneAfterTheOther) {
  const std::wstring name = fresh_name();
  Recorder recorder;
  const auto server = serve(name, recorder);
  ASSERT_NE(server, nullptr);
  constexpr int kLaunches = 6;
  std::atomic<int> accepted{0};
  std::vector<std::thread> launches;
  for (int i = 0; i < kLaunches; ++i) {
    // The index is captured by value, since the loop changes it while the threads run; the rest
    // may go by reference because all threads are joined below. Failures are counted here and
    // asserted on the main thread.
    launches.emplace_back([&, i] {
      const std::string message = "[\"tidewell://auth?code=" + std::to_string(i) + "\"]";
      Result<HandOver> handed = hand_over(name, message, user(), 20s);
      if (handed && handed.value() == HandOver::Accepted) ++accepted;
    });
  }
  for (std::thread& launch : launches) launch.join();
  EXPECT_EQ(accepted.load(), kLaunches);
  // Only the number is compared, as the threads may arrive in any order.
  EXPECT_EQ(recorder.all().size(), static_cast<size_t>(kLaunches));
}

// With no pipe under the name, hand_over reports NoServer as a value and not as an error.
TEST(HandOverPipe, NobodyThereAndAStoppedServerAreNoServer) {
  const std::wstring name = fresh_name();
  EXPECT_EQ(hand_over(name, "", user(), 5s).value(), HandOver::NoServer);
  Recorder recorder;
  auto server = serve(name, recorder);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(hand_over(name, "", user(), 5s).value(), HandOver::Accepted);
  // The name must be gone once the destructor returns, since the next call expects to find nobody.
  server.reset();
  EXPECT_EQ(hand_over(name, "", user(), 5s).value(), HandOver::NoServer);
}

}  // namespace
}  // namespace tidewell::platform::win32
