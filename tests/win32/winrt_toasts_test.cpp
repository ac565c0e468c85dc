// Our declarations of the toasts' WinRT interfaces against the Windows SDK's own (interface IDs,
// the vtable's methods in order, the runtime class names), and what the system's Windows Runtime
// answers for them: under Wine, which has no notification platform, the refusal the shell logs.

#include <windows.h>
// After windows.h, which they need.
#include <roapi.h>
#include <winstring.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "config/identity.h"
#include "win32/common/com_ptr.h"
#include "win32/common/ui_queue.h"
#include "win32/notifications/toast_notifications.h"
#include "win32/notifications/toast_notifier.h"
#include "win32/notifications/winrt_toasts.h"
#include "win32_test_support.h"
#include "winrt_toasts_sdk.h"

namespace tidewell::platform::win32 {
namespace {

using namespace winrt;

std::string iid_text(const IID& iid) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],
                iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

// The vtable slot a virtual method takes. GCC follows the Itanium C++ ABI on MinGW-w64 too: a
// pointer to a virtual member function holds 1 + the method's byte offset in the vtable.
template <class Method>
std::size_t slot(Method method) {
  struct Raw {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(Method) == sizeof(Raw));
  Raw raw{};
  std::memcpy(&raw, &method, sizeof raw);
  EXPECT_EQ(raw.pointer % 2, 1u) << "not a virtual method";
  return (raw.pointer - 1) / sizeof(void*);
}

struct Method {
  const char* name;
  std::size_t slot;
};

struct Ours {
  const char* name;
  const IID& iid;
  std::vector<Method> methods;
  bool every_method;  // false where we leave out methods we never call (at the end of the table)
};

TEST(WinrtToastDeclarations, MatchTheWindowsSdk) {
  const Ours ours[] = {
      {"IXmlDocument", IID_IXmlDocument, {}, false},
      {"IXmlDocumentIO",
       IID_IXmlDocumentIO,
       {{"LoadXml", slot(&IXmlDocumentIO::LoadXml)},
        {"LoadXmlWithSettings", slot(&IXmlDocumentIO::LoadXmlWithSettings)},
        {"SaveToFileAsync", slot(&IXmlDocumentIO::SaveToFileAsync)}},
       true},
      {"IToastFailedEventArgs",
       IID_IToastFailedEventArgs,
       {{"get_ErrorCode", slot(&IToastFailedEventArgs::get_ErrorCode)}},
       true},
      {"IToastActivatedHandler", IID_IToastActivatedHandler, {{"Invoke", slot(&IToastActivatedHandler::Invoke)}}, true},
      {"IToastDismissedHandler", IID_IToastDismissedHandler, {{"Invoke", slot(&IToastDismissedHandler::Invoke)}}, true},
      {"IToastFailedHandler", IID_IToastFailedHandler, {{"Invoke", slot(&IToastFailedHandler::Invoke)}}, true},
      {"IToastNotification",
       IID_IToastNotification,
       {{"get_Content", slot(&IToastNotification::get_Content)},
        {"put_ExpirationTime", slot(&IToastNotification::put_ExpirationTime)},
        {"get_ExpirationTime", slot(&IToastNotification::get_ExpirationTime)},
        {"add_Dismissed", slot(&IToastNotification::add_Dismissed)},
        {"remove_Dismissed", slot(&IToastNotification::remove_Dismissed)},
        {"add_Activated", slot(&IToastNotification::add_Activated)},
        {"remove_Activated", slot(&IToastNotification::remove_Activated)},
        {"add_Failed", slot(&IToastNotification::add_Failed)},
        {"remove_Failed", slot(&IToastNotification::remove_Failed)}},
       true},
      {"IToastNotificationFactory",
       IID_IToastNotificationFactory,
       {{"CreateToastNotification", slot(&IToastNotificationFactory::CreateToastNotification)}},
       true},
      {"IToastNotifier",
       IID_IToastNotifier,
       {{"Show", slot(&IToastNotifier::Show)},
        {"Hide", slot(&IToastNotifier::Hide)},
        {"get_Setting", slot(&IToastNotifier::get_Setting)},
        {"AddToSchedule", slot(&IToastNotifier::AddToSchedule)},
        {"RemoveFromSchedule", slot(&IToastNotifier::RemoveFromSchedule)},
        {"GetScheduledToastNotifications", slot(&IToastNotifier::GetScheduledToastNotifications)}},
       true},
      {"IToastNotificationManagerStatics",
       IID_IToastNotificationManagerStatics,
       {{"CreateToastNotifier", slot(&IToastNotificationManagerStatics::CreateToastNotifier)},
        {"CreateToastNotifierWithId", slot(&IToastNotificationManagerStatics::CreateToastNotifierWithId)},
        {"GetTemplateContent", slot(&IToastNotificationManagerStatics::GetTemplateContent)}},
       true},
  };
  ASSERT_EQ(std::size(ours), kSdkDeclarations.size());
  for (const Ours& our : ours) {
    SCOPED_TRACE(our.name);
    const SdkDeclaration* sdk = nullptr;
    for (const SdkDeclaration& declaration : kSdkDeclarations) {
      if (declaration.name == our.name) sdk = &declaration;
    }
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(iid_text(our.iid), sdk->iid);
    for (const Method& method : our.methods) {
      ASSERT_LT(method.slot, sdk->methods.size()) << method.name;
      EXPECT_EQ(sdk->methods[method.slot], method.name) << "slot " << method.slot;
    }
    // The base's methods (IUnknown's three, and IInspectable's three more) come before ours.
    if (our.every_method) {
      EXPECT_EQ(our.methods.size() + our.methods.front().slot, sdk->methods.size());
    }
  }
}

TEST(WinrtToastDeclarations, NameTheSdksRuntimeClasses) {
  EXPECT_TRUE(std::wstring_view(kXmlDocumentClass) == kSdkXmlDocumentClass);
  EXPECT_TRUE(std::wstring_view(kToastNotificationManagerClass) == kSdkToastNotificationManagerClass);
  EXPECT_TRUE(std::wstring_view(kToastNotificationClass) == kSdkToastNotificationClass);
}

// Wine's Windows Runtime, as the shell meets it: ToastNotificationManager's activation factory is
// not there (REGDB_E_CLASSNOTREG), so the system's notifier cannot be made, and a notification is
// refused with that reason, later on the UI thread's queue, with nothing left in flight. On Windows the same calls make
// a notifier; a toast is then shown (which only a Windows runner with a desktop can look at).
TEST(SystemToasts, WhatTheWindowsRuntimeAnswers) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    HSTRING name = nullptr;
    ASSERT_EQ(WindowsCreateString(kToastNotificationManagerClass,
                                  static_cast<UINT32>(std::wcslen(kToastNotificationManagerClass)), &name),
              S_OK);
    ComPtr<IToastNotificationManagerStatics> manager;
    const HRESULT found =
        RoGetActivationFactory(name, IID_IToastNotificationManagerStatics, reinterpret_cast<void**>(manager.out()));
    // A static class: activating an instance of it fails on Windows too, but only for want of a
    // constructor, never for want of the class.
    ComPtr<IInspectable> instance;
    const HRESULT activated = RoActivateInstance(name, instance.out());
    WindowsDeleteString(name);
    std::printf("RoGetActivationFactory(ToastNotificationManager): 0x%08lx, RoActivateInstance: 0x%08lx\n",
                static_cast<unsigned long>(found), static_cast<unsigned long>(activated));
    if (testing::running_under_wine()) {
      EXPECT_EQ(found, REGDB_E_CLASSNOTREG);
      EXPECT_EQ(activated, REGDB_E_CLASSNOTREG);
    } else {
      EXPECT_NE(activated, REGDB_E_CLASSNOTREG);
    }

    auto notifier = make_system_toast_notifier(config::kAppUserModelId);
    if (testing::running_under_wine()) {
      ASSERT_FALSE(notifier);
      std::printf("make_system_toast_notifier: %s\n", notifier.error().c_str());
      EXPECT_EQ(notifier.error(), "the system has no toast notifications (0x80040154)");
    } else {
      EXPECT_EQ(found, S_OK);
      EXPECT_TRUE(notifier) << notifier.error();
    }

    // The desktop notifications' own parts, less the registration of the product's ID, which
    // tidewell_exe_test checks is left alone by a shell that shows no notification.
    auto queue = UiQueue::create();
    ASSERT_TRUE(queue) << queue.error();
    ToastNotifications notifications(
        [] { return make_system_toast_notifier(config::kAppUserModelId); },
        [&](std::function<void()> job) { return static_cast<bool>(queue.value()->post(std::move(job))); });
    std::vector<std::string> outcomes;
    notifications.show({.title = "Stand-up", .body = "in 5 minutes"},
                       [&](const Status& sent) { outcomes.push_back(sent ? "ok" : sent.error()); });
    EXPECT_TRUE(outcomes.empty()) << "sent runs later, on the UI thread";
    ASSERT_TRUE(testing::pump_messages_until([&] { return !outcomes.empty(); }, std::chrono::seconds(10)));
    ASSERT_EQ(outcomes.size(), 1u);
    if (testing::running_under_wine()) {
      EXPECT_EQ(outcomes[0], notifier.error());
      EXPECT_EQ(notifications.in_flight(), 0u);
    } else {
      EXPECT_EQ(outcomes[0], "ok");
    }
  }
  CoUninitialize();
}

}  // namespace
}  // namespace tidewell::platform::win32
