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

 protected:
  ~PageControl() = default;
};

}  // namespace tidewell::platform
