#pragma once
// The seam between the desktop notifications and the system's toasts: the notifications keep
// their books (the sent callback, the clicks, how many are in flight) against this small
// interface, which the notification platform implements on Windows and a test's fake anywhere.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform::win32 {

// How a shown toast ended: clicked, dismissed (by the user, by the program, or timed out into
// the notification centre), or failed to be raised after all.
enum class ToastEnd { Activated, Dismissed, Failed };

// What a notifier reports about a toast it showed. `failure` is the platform's error code for
// ToastEnd::Failed and S_OK otherwise. Any thread.
using ToastEnded = std::function<void(ToastEnd end, HRESULT failure)>;

// A toast on its way or on screen. Destroying it stops its reports: once the destructor has
// returned, `ended` is never called again for it.
class ShownToast {
 public:
  virtual ~ShownToast() = default;
};

class ToastNotifier {
 public:
  virtual ~ToastNotifier() = default;
  // Shows the toast the document `xml` describes; `ended` gets what becomes of it, on any thread,
  // while the returned toast lives. An error when the platform refused it.
  virtual Result<std::unique_ptr<ShownToast>> show(const std::string& xml, ToastEnded ended) = 0;
};

// The notification platform's notifier for toasts from `app_user_model_id`; an error when the
// system has none (Wine, a Windows without the notification platform). On the UI thread, in its
// COM apartment.
Result<std::unique_ptr<ToastNotifier>> make_system_toast_notifier(std::string_view app_user_model_id);

}  // namespace tidewell::platform::win32
