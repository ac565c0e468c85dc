#pragma once
// The few Windows Runtime interfaces a desktop program's toasts need, which MinGW-w64's headers do
// not declare. Each is declared as the Windows SDK declares it (NuGet package
// Microsoft.Windows.SDK.CPP, Include/<version>/winrt/windows.ui.notifications.h and
// windows.data.xml.dom.h, the ABI::Windows::... C++ declarations), with its methods in the SDK's
// order and its interface ID; tests/win32/winrt_toasts_test.cpp checks both against the SDK's
// headers at the version scripts/windows/windows-sdk/WindowsSdk.csproj pins. A method the shell
// never calls keeps its place in the table with its pointer parameters as void*, which is the
// same in the binary interface; only its slot matters to a caller of the later ones.

#include <windows.h>
// After windows.h, which they need.
#include <eventtoken.h>
#include <hstring.h>
#include <inspectable.h>

namespace tidewell::platform::win32::winrt {

// The runtime classes, by the names RoActivateInstance and RoGetActivationFactory take.
inline constexpr wchar_t kXmlDocumentClass[] = L"Windows.Data.Xml.Dom.XmlDocument";
inline constexpr wchar_t kToastNotificationManagerClass[] = L"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr wchar_t kToastNotificationClass[] = L"Windows.UI.Notifications.ToastNotification";

// windows.data.xml.dom.h: Windows.Data.Xml.Dom.IXmlDocument, the default interface of XmlDocument.
// Only handed on to CreateToastNotification, never called: its own methods are left out.
struct IXmlDocument : IInspectable {};
inline constexpr IID IID_IXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};

// windows.data.xml.dom.h: Windows.Data.Xml.Dom.IXmlDocumentIO.
struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
  virtual HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING xml, void* load_settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveToFileAsync(void* file, void** async_info) = 0;
};
inline constexpr IID IID_IXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};

struct IToastNotification;

// windows.ui.notifications.h: Windows.UI.Notifications.IToastFailedEventArgs.
struct IToastFailedEventArgs : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) = 0;
};
inline constexpr IID IID_IToastFailedEventArgs = {
    0x35176862, 0xcfd4, 0x44f8, {0xad, 0x64, 0xf5, 0x00, 0xfd, 0x89, 0x6c, 0x3b}};

// windows.ui.notifications.h: the delegates of ToastNotification's events, the SDK's
// specialisations of Windows.Foundation.TypedEventHandler`2 (IUnknown, then Invoke), with the
// interface IDs the SDK gives them.
// TypedEventHandler<ToastNotification, Object>: Activated (the arguments are
// IToastActivatedEventArgs, which the shell does not read).
struct IToastActivatedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IInspectable* args) = 0;
};
inline constexpr IID IID_IToastActivatedHandler = {
    0xab54de2d, 0x97d9, 0x5528, {0xb6, 0xad, 0x10, 0x5a, 0xfe, 0x15, 0x65, 0x30}};
// TypedEventHandler<ToastNotification, ToastDismissedEventArgs>: Dismissed (the arguments, whose
// reason the shell does not read, as the IInspectable they are).
struct IToastDismissedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IInspectable* args) = 0;
};
inline constexpr IID IID_IToastDismissedHandler = {
    0x61c2402f, 0x0ed0, 0x5a18, {0xab, 0x69, 0x59, 0xf4, 0xaa, 0x99, 0xa3, 0x68}};
// TypedEventHandler<ToastNotification, ToastFailedEventArgs>: Failed.
struct IToastFailedHandler : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IToastFailedEventArgs* args) = 0;
};
inline constexpr IID IID_IToastFailedHandler = {
    0x95e3e803, 0xc969, 0x5e3a, {0x97, 0x53, 0xea, 0x2a, 0xd2, 0x2a, 0x9a, 0x33}};

// windows.ui.notifications.h: Windows.UI.Notifications.IToastNotification.
struct IToastNotification : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ExpirationTime(void* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ExpirationTime(void** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IToastDismissedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Activated(IToastActivatedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_Failed(IToastFailedHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;
};
inline constexpr IID IID_IToastNotification = {
    0x997e2675, 0x059e, 0x4e60, {0x8b, 0x06, 0x17, 0x60, 0x91, 0x7c, 0x8b, 0x80}};

// windows.ui.notifications.h: Windows.UI.Notifications.IToastNotificationFactory, ToastNotification's
// activation factory.
struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** value) = 0;
};
inline constexpr IID IID_IToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};

// windows.ui.notifications.h: Windows.UI.Notifications.IToastNotifier.
struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IToastNotification* notification) = 0;
  // The NotificationSetting enumeration, a 32-bit integer.
  virtual HRESULT STDMETHODCALLTYPE get_Setting(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSchedule(void* scheduled_toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(void* scheduled_toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(void** result) = 0;
};
inline constexpr IID IID_IToastNotifier = {
    0x75927b93, 0x03f3, 0x41ec, {0x91, 0xd3, 0x6e, 0x5b, 0xac, 0x1b, 0x38, 0xe7}};

// windows.ui.notifications.h: Windows.UI.Notifications.IToastNotificationManagerStatics, the
// statics of ToastNotificationManager.
struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING application_id, IToastNotifier** result) = 0;
  // The ToastTemplateType enumeration, a 32-bit integer.
  virtual HRESULT STDMETHODCALLTYPE GetTemplateContent(INT32 type, IXmlDocument** result) = 0;
};
inline constexpr IID IID_IToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

}  // namespace tidewell::platform::win32::winrt
