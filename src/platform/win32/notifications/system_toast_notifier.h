#pragma once
// The notification platform's toasts, through the Windows Runtime's ABI: an XmlDocument loaded
// with the toast's XML, a ToastNotification made from it and followed through its events, and the
// ToastNotifier of the application user model ID that shows it. make_system_toast_notifier
// (toast_notifier.h) finds those objects in the system; make_toast_notifier takes them as given,
// which is how the tests hand it fakes of the same interfaces.

#include <functional>
#include <memory>

#include "util/result.h"
#include "win32/common/com_ptr.h"
#include "win32/notifications/toast_notifier.h"
#include "win32/notifications/winrt_toasts.h"

namespace tidewell::platform::win32 {

// A new, empty XML document: an object with IXmlDocumentIO and IXmlDocument.
using MakeXmlDocument = std::function<Result<ComPtr<IInspectable>>()>;

std::unique_ptr<ToastNotifier> make_toast_notifier(ComPtr<winrt::IToastNotifier> notifier,
                                                   ComPtr<winrt::IToastNotificationFactory> factory,
                                                   MakeXmlDocument make_document);

}  // namespace tidewell::platform::win32
