#pragma once
// What a window's recovery handler may do with the window's page: the actions of
// recovery::PageRecovery, carried out by the platform.

#include <chrono>
#include <string>

namespace tidewell::platform {

class PageControl {
 public:
  // Shows `html` in the web view, under recovery::kErrorPageAddress, in place of the page.
  virtual void show_error_page(const std::string& html) = 0;
  // Starts loading `url` once the callback that reported has returned; the navigation policy
  // decides it like any other.
  virtual void load(const std::string& url) = 0;
  // Arms the window's one retry timer, replacing an armed one; its end is reported as RetryDue.
  virtual void retry_after(std::chrono::seconds delay) = 0;
  virtual void cancel_retry() = 0;
  // Arms the window's one response timer, replacing an armed one; its end is reported as
  // ResponseOverdue.
  virtual void watch_response(std::chrono::seconds timeout) = 0;
  virtual void stop_watching() = 0;
  // Stops the top-level load in progress; the page shown before it stays.
  virtual void stop_load() = 0;

 protected:
  ~PageControl() = default;
};

}  // namespace tidewell::platform
