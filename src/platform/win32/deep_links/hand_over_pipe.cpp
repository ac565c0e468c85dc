#include "win32/deep_links/hand_over_pipe.h"

#include <array>
#include <string>

#include "deep_links/deep_links.h"
#include "log/caught.h"
#include "log/log.h"
#include "win32/common/text.h"
#include "win32/common/user_security.h"

namespace tidewell::platform::win32 {
namespace {

// One byte each way is the whole answer.
constexpr char kAccepted = '1';
constexpr char kRefused = '0';
// How long the server waits for a connected client to write its message, and then to read the
// answer and go: a client that stalls must not keep the next launch waiting for ever.
constexpr DWORD kClientTimeoutMs = 5000;

// The other end of the pipe has gone: a client that closed early, or a server that let go.
bool closed_by_peer(DWORD code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
}

// Starts an overlapped read or write and finishes it; `more_data` tells a message that did not fit.
Result<Wait> transfer(bool write, HANDLE handle, HANDLE event, HANDLE stop, DWORD timeout_ms, void* buffer, DWORD size,
                      DWORD& transferred, bool* more_data = nullptr) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = event;
  transferred = 0;
  if (more_data != nullptr) *more_data = false;
  const BOOL started = write ? WriteFile(handle, buffer, size, nullptr, &overlapped)
                             : ReadFile(handle, buffer, size, nullptr, &overlapped);
  if (!started) {
    const DWORD code = GetLastError();
    if (code == ERROR_MORE_DATA && more_data != nullptr) {
      *more_data = true;
    } else if (closed_by_peer(code)) {
      return Wait::Closed;
    } else if (code != ERROR_IO_PENDING) {
      return error(write ? "cannot write to the pipe" : "cannot read from the pipe", code);
    }
  }
  Result<Wait> waited = finish_io(handle, overlapped, stop, timeout_ms, transferred);
  if (waited && waited.value() == Wait::Done && more_data != nullptr && !*more_data) {
    DWORD ignored = 0;
    *more_data = !GetOverlappedResult(handle, &overlapped, &ignored, FALSE) && GetLastError() == ERROR_MORE_DATA;
  }
  return waited;
}

}  // namespace

Result<Wait> finish_io(HANDLE handle, OVERLAPPED& overlapped, HANDLE stop, DWORD timeout_ms, DWORD& transferred) {
  const std::array<HANDLE, 2> events = {overlapped.hEvent, stop};
  const DWORD count = stop != nullptr ? 2 : 1;
  const DWORD waited = WaitForMultipleObjects(count, events.data(), FALSE, timeout_ms);
  // Taken at once: cancelling and collecting the I/O below set the thread's last error again.
  const DWORD wait_error = waited == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
  if (waited != WAIT_OBJECT_0) {
    CancelIoEx(handle, &overlapped);
    // The cancelled call still completes; only then is `overlapped` free.
    GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
    if (waited == WAIT_OBJECT_0 + 1) return Wait::Stopped;
    if (waited == WAIT_TIMEOUT) return Wait::TimedOut;
    if (waited == WAIT_FAILED) return error("cannot wait for the pipe", wait_error);
    return Error{"cannot wait for the pipe: unexpected wait result " + std::to_string(waited)};
  }
  if (!GetOverlappedResult(handle, &overlapped, &transferred, FALSE)) {
    const DWORD code = GetLastError();
    // A message longer than the buffer: the part that fit is there, and the rest is the caller's
    // to refuse.
    if (code == ERROR_MORE_DATA) return Wait::Done;
    if (closed_by_peer(code)) return Wait::Closed;
    return error("pipe I/O failed", code);
  }
  return Wait::Done;
}

std::wstring hand_over_pipe_name(std::string_view identifier, std::string_view user_sid) {
  return L"\\\\.\\pipe\\" + to_wide(identifier) + L".DeepLinks." + to_wide(user_sid);
}

Result<std::optional<UniqueFileHandle>> create_first_pipe_instance(const std::wstring& name,
                                                                   const std::string& user_sid) {
  Result<UniqueLocalMemory> descriptor = only_user_descriptor(user_sid);
  if (!descriptor) return Error{descriptor.error()};
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof(attributes);
  attributes.lpSecurityDescriptor = descriptor.value().get();
  attributes.bInheritHandle = FALSE;
  // One instance: clients are served one after the other, and a second instance could only be
  // made by this process. The buffers hold one whole message each way.
  UniqueFileHandle pipe(
      CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 1,
                       static_cast<DWORD>(deep_links::kMaxAnnouncementBytes), 0, &attributes));
  if (pipe) return std::optional<UniqueFileHandle>(std::move(pipe));
  const DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY) return std::optional<UniqueFileHandle>();
  return error("cannot create the hand-over pipe", code);
}

HandOverServer::HandOverServer(UniqueFileHandle pipe, UniqueKernelHandle stop, Receive receive)
    : pipe_(std::move(pipe)), stop_(std::move(stop)), receive_(std::move(receive)) {}

Result<std::unique_ptr<HandOverServer>> HandOverServer::start(UniqueFileHandle pipe, Receive receive) {
  UniqueKernelHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stop) return last_error("cannot create an event");
  std::unique_ptr<HandOverServer> server(new HandOverServer(std::move(pipe), std::move(stop), std::move(receive)));
  server->io_done_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!server->io_done_) return last_error("cannot create an event");
  server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  return server;
}

HandOverServer::~HandOverServer() {
  SetEvent(stop_.get());
  if (thread_.joinable()) thread_.join();
}

void HandOverServer::serve() noexcept {
  while (WaitForSingleObject(stop_.get(), 0) == WAIT_TIMEOUT) {
    // A barrier per client: an exception must neither end the process nor the hand-over for the
    // launches that come after the one that caused it.
    try {
      serve_one_client();
    } catch (...) {
      log::log_caught("a deep-link hand-over");
      // That client gets no answer (its launch then ends, as for a shell that does not answer);
      // the pipe is freed for the next one. No I/O is under way: every transfer has finished
      // before anything that can throw runs.
      DisconnectNamedPipe(pipe_.get());
    }
  }
}

void HandOverServer::serve_one_client() {
  OVERLAPPED overlapped{};
  overlapped.hEvent = io_done_.get();
  bool connected = ConnectNamedPipe(pipe_.get(), &overlapped) != FALSE;
  if (!connected) {
    const DWORD code = GetLastError();
    if (code == ERROR_PIPE_CONNECTED) {
      connected = true;  // the client came between CreateNamedPipe and ConnectNamedPipe
    } else if (closed_by_peer(code)) {
      // A client came and closed again before it was served (a launch that gave up, or a
      // program that probed the name): a normal end. The next client is served at once.
      DisconnectNamedPipe(pipe_.get());
      return;
    } else if (code == ERROR_IO_PENDING) {
      DWORD ignored = 0;
      Result<Wait> waited = finish_io(pipe_.get(), overlapped, stop_.get(), INFINITE, ignored);
      if (!waited) {
        log::warn("could not serve the deep-link pipe", {{"error", waited.error()}});
        WaitForSingleObject(stop_.get(), kClientTimeoutMs);  // not a busy loop on a broken pipe
        return;
      }
      if (waited.value() == Wait::Closed) {
        DisconnectNamedPipe(pipe_.get());
        return;
      }
      if (waited.value() != Wait::Done) return;
      connected = true;
    } else {
      log::warn("could not serve the deep-link pipe", {{"error", error_text(code)}});
      DisconnectNamedPipe(pipe_.get());
      WaitForSingleObject(stop_.get(), kClientTimeoutMs);
      return;
    }
  }

  std::string message(deep_links::kMaxAnnouncementBytes, '\0');
  DWORD read = 0;
  bool too_long = false;
  Result<Wait> received = transfer(false, pipe_.get(), io_done_.get(), stop_.get(), kClientTimeoutMs, message.data(),
                                   static_cast<DWORD>(message.size()), read, &too_long);
  // The rest of a message that is too long is read and dropped, so that the answer is the next
  // thing the client finds.
  const bool refused_size = too_long;
  std::string rest(deep_links::kMaxAnnouncementBytes, '\0');
  bool more = too_long;
  while (more && received && received.value() == Wait::Done) {
    DWORD dropped = 0;
    received = transfer(false, pipe_.get(), io_done_.get(), stop_.get(), kClientTimeoutMs, rest.data(),
                        static_cast<DWORD>(rest.size()), dropped, &more);
  }
  if (received && received.value() == Wait::Done) {
    message.resize(refused_size ? 0 : read);
    const bool accepted = !refused_size && receive_(std::move(message));
    char answer = accepted ? kAccepted : kRefused;
    DWORD written = 0;
    Result<Wait> answered =
        transfer(true, pipe_.get(), io_done_.get(), stop_.get(), kClientTimeoutMs, &answer, 1, written);
    if (answered && answered.value() == Wait::Done) {
      // Disconnecting throws away what the client has not read yet: wait until it has read the
      // answer and closed its end (the read then fails with a broken pipe).
      char ignored = 0;
      (void)transfer(false, pipe_.get(), io_done_.get(), stop_.get(), kClientTimeoutMs, &ignored, 1, read);
    }
  }
  DisconnectNamedPipe(pipe_.get());
}

Result<HandOver> hand_over(const std::wstring& name, std::string_view message, const std::string& user_sid,
                           std::chrono::milliseconds timeout) {
  if (message.size() > deep_links::kMaxAnnouncementBytes) return HandOver::Refused;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto remaining_ms = [&deadline] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0));
  };
  UniqueFileHandle pipe;
  while (true) {
    // SECURITY_IDENTIFICATION: whoever serves the pipe may learn who connects, never act as them.
    pipe.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (pipe) break;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return HandOver::NoServer;
    // The one instance is serving another launch: wait for it to be free.
    if (code != ERROR_PIPE_BUSY) return error("cannot connect to the running shell", code);
    if (remaining_ms() == 0) return Error{"the running shell stayed busy"};
    if (!WaitNamedPipeW(name.c_str(), remaining_ms())) {
      const DWORD wait_code = GetLastError();
      if (wait_code == ERROR_FILE_NOT_FOUND) return HandOver::NoServer;
      if (wait_code != ERROR_SEM_TIMEOUT) return error("cannot connect to the running shell", wait_code);
    }
  }
  Result<bool> ours = owned_by(pipe.get(), user_sid);
  if (!ours) return Error{ours.error()};
  if (!ours.value()) return HandOver::AnotherUser;
  DWORD mode = PIPE_READMODE_MESSAGE;
  if (!SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr)) return last_error("cannot set the pipe's mode");

  // The running shell may bring its window to the front for this launch, which the user started.
  ULONG server_process = 0;
  if (GetNamedPipeServerProcessId(pipe.get(), &server_process)) AllowSetForegroundWindow(server_process);

  UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return last_error("cannot create an event");
  std::string copy(message);
  DWORD transferred = 0;
  Result<Wait> sent = transfer(true, pipe.get(), event.get(), nullptr, remaining_ms(), copy.data(),
                               static_cast<DWORD>(copy.size()), transferred);
  if (!sent) return Error{sent.error()};
  if (sent.value() == Wait::Closed) return Error{"the running shell closed the pipe"};
  if (sent.value() != Wait::Done) return Error{"the running shell did not take the link in time"};
  char answer = 0;
  Result<Wait> answered = transfer(false, pipe.get(), event.get(), nullptr, remaining_ms(), &answer, 1, transferred);
  if (!answered) return Error{answered.error()};
  if (answered.value() == Wait::Closed) return Error{"the running shell closed the pipe without an answer"};
  if (answered.value() != Wait::Done || transferred != 1) return Error{"the running shell did not answer in time"};
  return answer == kAccepted ? HandOver::Accepted : HandOver::Refused;
}

}  // namespace tidewell::platform::win32
