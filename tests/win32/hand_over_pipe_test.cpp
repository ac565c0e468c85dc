// The hand-over pipe with real pipes, in this process and across threads.

#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "deep_links/deep_links.h"
#include "log/sink.h"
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

std::unique_ptr<HandOverServer> serve(UniqueFileHandle pipe, HandOverServer::Receive receive) {
  Result<std::unique_ptr<HandOverServer>> server = HandOverServer::start(std::move(pipe), std::move(receive));
  return server ? std::move(server.value()) : nullptr;
}

std::unique_ptr<HandOverServer> serve(const std::wstring& name, Recorder& recorder) {
  Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(name, user());
  if (!pipe || !pipe.value()) return nullptr;
  return serve(std::move(*pipe.value()), recorder.receive());
}

// The process's log, written to a file of its own: what the server logs is part of what it does.
// The sink is installed once for the whole test program.
class CapturedLog {
 public:
  CapturedLog() : start_(std::ftell(file())) {}
  // What was logged since this object was made.
  std::string since() const {
    std::FILE* out = file();
    std::fflush(out);
    const long end = std::ftell(out);
    std::string text(static_cast<size_t>(end - start_), '\0');
    std::fseek(out, start_, SEEK_SET);
    const size_t read = std::fread(text.data(), 1, text.size(), out);
    std::fseek(out, end, SEEK_SET);
    text.resize(read);
    return text;
  }

 private:
  static std::FILE* file() {
    static std::FILE* const out = [] {
      std::FILE* opened = std::tmpfile();
      log::LogSettings settings;
      settings.colour = false;
      if (opened != nullptr) (void)log::install_log_sink(settings, opened);
      return opened;
    }();
    return out;
  }
  long start_;
};

// A client that connects as a launch does (see hand_over) and closes again without a word.
void connect_and_close(const std::wstring& name) {
  const UniqueFileHandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED, nullptr));
  EXPECT_TRUE(pipe) << GetLastError();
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

// Reading through the client's handle, as a launch does: the pipe this user's shell makes reads as
// this user's, and the comparison tells another user's SID apart. (Wine runs every program as one
// user, so a pipe that another account made cannot be had here; see the test below.)
TEST(HandOverPipe, TheOwnerReadByALaunchIsThisUser) {
  const std::wstring name = fresh_name();
  Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(name, user());
  ASSERT_TRUE(pipe && pipe.value().has_value());
  const UniqueFileHandle client(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                            nullptr));
  ASSERT_TRUE(client) << GetLastError();
  Result<bool> ours = owned_by(client.get(), user());
  ASSERT_TRUE(ours) << ours.error();
  EXPECT_TRUE(ours.value());
  Result<bool> theirs = owned_by(client.get(), "S-1-5-21-1-2-3-1001");
  ASSERT_TRUE(theirs) << theirs.error();
  EXPECT_FALSE(theirs.value());
}

// A pipe of the name whose owner is another user, open to everyone, as a program of theirs that
// took the name first would make it: a launch hands it nothing. Making a pipe owned by another
// account takes the privilege to restore files on Windows; Wine lets any program do it, so the
// squatter is real there.
TEST(HandOverPipe, APipeAnotherUserOwnsIsHandedNothing) {
  const std::wstring name = fresh_name();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)",
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  const UniqueLocalMemory owned(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
  const UniqueFileHandle squatter(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                                   PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0,
                                                   &attributes));
  if (!squatter && GetLastError() == ERROR_INVALID_OWNER) GTEST_SKIP() << "this account may not name another owner";
  ASSERT_TRUE(squatter) << GetLastError();
  Result<HandOver> handed = hand_over(name, "[\"tidewell://auth?code=secret\"]", user(), 5s);
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(handed.value(), HandOver::AnotherUser);
  // Nothing was written to it: the launch closed its end without a word.
  DWORD available = 0;
  PeekNamedPipe(squatter.get(), nullptr, 0, nullptr, &available, nullptr);
  EXPECT_EQ(available, 0u);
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

// A failed wait is reported with its own error, not with what cancelling the I/O left behind: a
// stop event this thread may not wait on (no SYNCHRONIZE right) fails the wait with access denied,
// and the connect that is then cancelled completes as aborted.
TEST(HandOverPipe, AFailedWaitReportsItsOwnError) {
  Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(fresh_name(), user());
  ASSERT_TRUE(pipe && pipe.value().has_value());
  const UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const UniqueKernelHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event && stop);
  UniqueKernelHandle unwaitable;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), stop.get(), GetCurrentProcess(), unwaitable.out(),
                              EVENT_MODIFY_STATE, FALSE, 0));
  OVERLAPPED overlapped{};
  overlapped.hEvent = event.get();
  ASSERT_FALSE(ConnectNamedPipe(pipe.value()->get(), &overlapped));
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
  DWORD transferred = 0;
  Result<Wait> waited = finish_io(pipe.value()->get(), overlapped, unwaitable.get(), 5000, transferred);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), error("cannot wait for the pipe", ERROR_ACCESS_DENIED).text);
}

// A receiver that throws costs its own client its answer, and nothing more: the next launch is
// served.
TEST(HandOverPipe, AnExceptionEndsOneHandOverNotTheServer) {
  const std::wstring name = fresh_name();
  Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(name, user());
  ASSERT_TRUE(pipe && pipe.value().has_value());
  std::atomic<int> calls{0};
  const CapturedLog log;
  const auto server = serve(std::move(*pipe.value()), [&calls](const std::string& message) {
    if (++calls == 1) throw std::runtime_error("the first hand-over failed");
    return deep_links::is_string_array_payload(message);
  });
  ASSERT_NE(server, nullptr);
  Result<HandOver> first = hand_over(name, "[\"tidewell://auth?code=1\"]", user(), 10s);
  EXPECT_FALSE(first && first.value() == HandOver::Accepted);
  Result<HandOver> second = hand_over(name, "[\"tidewell://auth?code=2\"]", user(), 10s);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second.value(), HandOver::Accepted);
  EXPECT_EQ(calls.load(), 2);
  EXPECT_NE(log.since().find("a deep-link hand-over: the first hand-over failed"), std::string::npos) << log.since();
}

// A client that connects and closes without a word is a normal end: nothing is logged, and the
// launch right after it is served at once rather than after a pause. The pause came only with its
// warning, so a clean log shows without a clock that there was none; the launch's message is the
// only one the server took.
TEST(HandOverPipe, AClientThatClosesEarlyIsANormalEnd) {
  struct Case {
    const char* name;
    bool closes_before_the_server_starts;  // the server then finds it gone (ERROR_NO_DATA)
  };
  const Case cases[] = {
      {"closed before the server looked at it", true},
      {"closed once the server serves (a broken pipe, or no data if it had not looked yet)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring name = fresh_name();
    Result<std::optional<UniqueFileHandle>> pipe = create_first_pipe_instance(name, user());
    ASSERT_TRUE(pipe && pipe.value().has_value());
    const CapturedLog log;
    Recorder recorder;
    if (c.closes_before_the_server_starts) connect_and_close(name);
    const auto server = serve(std::move(*pipe.value()), recorder.receive());
    ASSERT_NE(server, nullptr);
    if (!c.closes_before_the_server_starts) connect_and_close(name);
    Result<HandOver> handed = hand_over(name, "[\"tidewell://auth?code=next\"]", user(), 10s);
    ASSERT_TRUE(handed) << handed.error();
    EXPECT_EQ(handed.value(), HandOver::Accepted);
    EXPECT_EQ(recorder.all(), std::vector<std::string>{"[\"tidewell://auth?code=next\"]"});
    EXPECT_EQ(log.since(), "");
  }
}

}  // namespace
}  // namespace tidewell::platform::win32
