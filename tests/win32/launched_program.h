#pragma once
// A program a test starts as a user would and watches from outside through the Win32 API: its
// standard output and error, the message box it shows, its exit, and the processes it starts in
// turn (an NSIS uninstaller hands over to a copy of itself and ends at once).

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "win32/common/unique_handle.h"
#include "win32_test_support.h"

namespace tidewell::platform::win32::testing {

// A message box's message: its static control that is not the icon.
std::wstring message_box_text(HWND box);

class LaunchedProgram {
 public:
  // Starts `command_line` in a job object of its own, so every process it starts is waited for and,
  // on any path out of the test, ended. Its standard output and error are read on a thread of the
  // test's own while it runs, so a full pipe never holds it up.
  explicit LaunchedProgram(std::wstring command_line);
  ~LaunchedProgram();
  LaunchedProgram(const LaunchedProgram&) = delete;
  LaunchedProgram& operator=(const LaunchedProgram&) = delete;

  // Nothing but the Win32 error when the program could not be started.
  std::optional<DWORD> start_error() const { return start_error_; }
  HANDLE process() const { return process_.get(); }

  // The program's first visible top-level window for which `matches` answers true, once there is
  // one; nullptr when the program ended first or `timeout` passed.
  HWND wait_for_window(const std::function<bool(HWND)>& matches, std::chrono::milliseconds timeout) const;

  // The program's visible message box (a window of the dialog class) once it shows one.
  HWND wait_for_message_box(std::chrono::milliseconds timeout) const;

  // Whether the program shows a visible top-level window of the class `window_class`.
  bool shows_window_of_class(const std::wstring& window_class) const;

  // Waits until the program and every process it started have ended; the program's own exit code,
  // or nothing when `timeout` passed first.
  std::optional<DWORD> wait(std::chrono::milliseconds timeout);

  // All the program wrote to its standard output and error, once it and what it started have
  // ended (what still runs is ended first).
  std::string output();

 private:
  std::optional<DWORD> start_error_;
  UniqueKernelHandle job_;
  UniqueKernelHandle process_;
  DWORD process_id_ = 0;
  UniqueKernelHandle output_read_;
  std::string output_;
  std::jthread reader_;
};

}  // namespace tidewell::platform::win32::testing
