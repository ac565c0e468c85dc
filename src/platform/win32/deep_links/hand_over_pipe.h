#pragma once
// The user's running shell takes links from later launches over a named pipe.
//
// The pipe's name carries the application identifier and the user's SID, so each user has their
// own. The running shell creates it as the first and only instance (FILE_FLAG_FIRST_PIPE_INSTANCE:
// no other process can have created it before, or share it after), with an access list for the
// user alone, and refuses clients on other machines. A launch connects, writes one message (an
// announcement payload, or nothing for a plain launch) and reads one byte back: 1 when the shell
// took the message, 0 when it refused it. A message longer than kMaxAnnouncementBytes is refused.

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "util/result.h"
#include "win32/common/unique_handle.h"

namespace tidewell::platform::win32 {

std::wstring hand_over_pipe_name(std::string_view identifier, std::string_view user_sid);

// Creates the pipe as its first instance. Nothing when another process already holds the name.
// (Windows says so with ERROR_ACCESS_DENIED, Wine with ERROR_PIPE_BUSY; both mean the same here.)
Result<std::optional<UniqueFileHandle>> create_first_pipe_instance(const std::wstring& name,
                                                                   const std::string& user_sid);

// Serves the pipe on a thread of its own, one client at a time, until it is destroyed. `receive`
// runs on that thread with each message of at most kMaxAnnouncementBytes and answers whether it was
// taken.
class HandOverServer {
 public:
  using Receive = std::function<bool(std::string message)>;

  static Result<std::unique_ptr<HandOverServer>> start(UniqueFileHandle pipe, Receive receive);
  ~HandOverServer();
  HandOverServer(const HandOverServer&) = delete;
  HandOverServer& operator=(const HandOverServer&) = delete;

 private:
  HandOverServer(UniqueFileHandle pipe, UniqueKernelHandle stop, Receive receive);
  void serve() noexcept;
  void serve_one_client();

  UniqueFileHandle pipe_;
  UniqueKernelHandle stop_;
  UniqueKernelHandle io_done_;
  Receive receive_;
  std::thread thread_;
};

// How overlapped I/O on a pipe ended. Closed: the other end went away (broken pipe, no data, not
// connected), which on the serving side is a client that closed early, a normal end.
enum class Wait { Done, Stopped, TimedOut, Closed };

// Waits for overlapped I/O on `handle` to finish, for `stop` (may be null) to be set or for
// `timeout_ms`; I/O still under way is cancelled, and has completed, before this returns, since
// `overlapped` lives on the caller's stack. `transferred` is the byte count of finished I/O.
Result<Wait> finish_io(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, DWORD timeout_ms, DWORD& transferred);

enum class HandOver {
  Accepted,
  Refused,
  NoServer,     // nobody holds the pipe (any more)
  AnotherUser,  // the pipe's owner is not this user: whoever made it is not this user's shell
};

// Sends `message` to the shell that holds the pipe and waits at most `timeout` for its answer.
// Sends nothing to a pipe that another user owns: it could be a program of theirs that took the
// name first, waiting for links that carry sign-in codes. The owner is read from the pipe's
// security descriptor, which only this user (or an account allowed to take ownership of anything)
// can make name this user; a pipe whose owner cannot be read is an error, not another user's.
Result<HandOver> hand_over(const std::wstring& name, std::string_view message, const std::string& user_sid,
                           std::chrono::milliseconds timeout);

}  // namespace tidewell::platform::win32
