#pragma once

namespace tidewell::platform {

// Sends GLib's structured log records (GLib, GIO, GTK, WebKit) through the shell's log under their
// log domain as the target, once the log is installed; before that GLib's default writer keeps them.
// Call once, early, from the main thread.
void route_glib_log_records();

// While it lives, GTK's message `message` (an assertion a library is known to trip inside the
// call this guards) is logged at DEBUG rather than ERROR: it is no fault of the shell's, and a
// user should not meet an ERROR line for pressing Esc. On the main thread only.
class ExpectedToolkitAssertion {
 public:
  explicit ExpectedToolkitAssertion(const char* message) noexcept;
  ~ExpectedToolkitAssertion();
  ExpectedToolkitAssertion(const ExpectedToolkitAssertion&) = delete;
  ExpectedToolkitAssertion& operator=(const ExpectedToolkitAssertion&) = delete;

 private:
  const char* previous_;
};

}  // namespace tidewell::platform
