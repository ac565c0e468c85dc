/*
 * Runs a program in a job object with its output going to a pipe, and polls its windows and its
 * job from the test's thread. The constructor sets up the job, the pipe and the suspended process
 * before a reader thread starts to drain the pipe into a string. That string has no lock, so it is
 * read only after the thread has been joined. The join returns only when no process holds the
 * pipe's write end, which is why the job is emptied before it.
 */
#include "launched_program.h"

#include <utility>

namespace tidewell::platform::win32::testing {
namespace {

using namespace std::chrono_literals;

// Carries the arguments through the callback's single LPARAM. It holds `matches` by reference,
// which is enough because EnumWindows returns only after its last callback.
struct Search {
  DWORD process;
  const std::function<bool(HWND)>& matches;
  HWND found = nullptr;
};

// The first visible top-level window of the process that matches.
HWND find_window(DWORD process, const std::function<bool(HWND)>& matches) {
  Search search{process, matches};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* into = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        // Only the launched process's own windows count; those of processes it starts are passed
        // over. TRUE goes on to the next window.
        if (owner != into->process || !IsWindowVisible(window) || !into->matches(window)) return TRUE;
        into->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A failed query gives the largest DWORD, not 0, so callers take the job as still busy rather than
// finished.
DWORD active_processes(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof(info), nullptr)) return ~0u;
  return info.ActiveProcesses;
}

}  // namespace

std::wstring message_box_text(HWND box) {
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        const std::wstring child_text = window_text(child);
        // Texts of 20 characters or fewer are skipped; of several longer ones the last wins, and
        // with none the result is empty.
        if (class_of(child) == L"Static" && child_text.size() > 20) *reinterpret_cast<std::wstring*>(data) = child_text;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

// The command line is taken by value because CreateProcessW may write into the buffer it is given.
LaunchedProgram::LaunchedProgram(std::wstring command_line) {
  job_.reset(CreateJobObjectW(nullptr, nullptr));
  if (!job_) {
    start_error_ = GetLastError();
    return;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits));

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueKernelHandle write_end;
  if (!CreatePipe(output_read_.out(), write_end.out(), &inherit, 0)) {
    start_error_ = GetLastError();
    return;
  }
  // Both pipe ends were created inheritable; the program should get only the write end.
  SetHandleInformation(output_read_.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();
  startup.hStdInput = nullptr;
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so nothing it starts can escape it.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &started)) {
    start_error_ = GetLastError();
    return;
  }
  process_.reset(started.hProcess);
  const UniqueKernelHandle thread(started.hThread);
  process_id_ = started.dwProcessId;
  if (!AssignProcessToJobObject(job_.get(), started.hProcess)) {
    start_error_ = GetLastError();
    // The process is still suspended and outside the job, so closing the job would not end it.
    TerminateProcess(started.hProcess, 1);
    return;
  }
  ResumeThread(started.hThread);
  // The program holds the only write end now: the reader sees the end of the output once it and
  // whatever inherited the handle have ended.
  write_end.reset();
  reader_ = std::jthread([this] {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(output_read_.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
      output_.append(buffer, read);
    }
  });
}

LaunchedProgram::~LaunchedProgram() {
  if (job_ && active_processes(job_.get()) != 0) {
    TerminateJobObject(job_.get(), 1);
    wait(10s);
  }
  if (reader_.joinable()) reader_.join();
}

HWND LaunchedProgram::wait_for_window(const std::function<bool(HWND)>& matches,
                                      std::chrono::milliseconds timeout) const {
  if (!process_) return nullptr;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (HWND window = find_window(process_id_, matches); window != nullptr) return window;
    // This wait is also the pause between polls: up to 100 ms, cut short when the program ends.
    if (WaitForSingleObject(process_.get(), 100) == WAIT_OBJECT_0) return nullptr;
  }
  return nullptr;
}

HWND LaunchedProgram::wait_for_message_box(std::chrono::milliseconds timeout) const {
  // The dialog class, which MessageBox's window has.
  return wait_for_window([](HWND window) { return class_of(window) == L"#32770"; }, timeout);
}

bool LaunchedProgram::shows_window_of_class(const std::wstring& window_class) const {
  return process_ && find_window(process_id_, [&](HWND window) { return class_of(window) == window_class; }) != nullptr;
}

// Both stages share one deadline: with 60 s, a program that ends after 20 s leaves 40 s for the
// processes it started.
std::optional<DWORD> LaunchedProgram::wait(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  if (WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
  // The processes it started: the job tells how many are left.
  while (active_processes(job_.get()) != 0) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    Sleep(50);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
  return code;
}

// Ending what still runs gives it exit code 1, so call `wait` first when the program's own code
// matters. A second call finds the reader already joined and returns the same text.
std::string LaunchedProgram::output() {
  // The reader sees the end only once every writer has ended; a test that failed before asks too.
  if (job_ && active_processes(job_.get()) != 0) {
    TerminateJobObject(job_.get(), 1);
    wait(10s);
  }
  if (reader_.joinable()) reader_.join();
  return output_;
}

}  // namespace tidewell::platform::win32::testing
