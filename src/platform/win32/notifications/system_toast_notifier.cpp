#include "win32/notifications/system_toast_notifier.h"

#include <windows.h>
// After windows.h, which they need.
#include <objidl.h>
#include <roapi.h>
#include <winstring.h>

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "log/caught.h"
#include "win32/common/com_object.h"
#include "win32/common/com_ptr.h"
#include "win32/common/text.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {
namespace {

using namespace winrt;

// An HSTRING of our own, deleted once.
class HString {
 public:
  HString() = default;
  HString(const HString&) = delete;
  HString& operator=(const HString&) = delete;
  ~HString() { WindowsDeleteString(string_); }

  static Result<HString> make(std::wstring_view text) {
    HString made;
    const HRESULT created = WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &made.string_);
    if (FAILED(created)) return Error{hresult_text("cannot make a Windows Runtime string", created)};
    return made;
  }
  HString(HString&& other) noexcept : string_(std::exchange(other.string_, nullptr)) {}

  HSTRING get() const noexcept { return string_; }

 private:
  HSTRING string_ = nullptr;
};

// The Windows Runtime on this thread for as long as the notifier lives. The UI thread's COM
// apartment is already single-threaded, which makes this call count it once more (S_FALSE); a
// thread in the multithreaded apartment keeps that one and balances nothing.
class RuntimeApartment {
 public:
  RuntimeApartment() : initialised_(SUCCEEDED(RoInitialize(RO_INIT_SINGLETHREADED))) {}
  RuntimeApartment(const RuntimeApartment&) = delete;
  RuntimeApartment& operator=(const RuntimeApartment&) = delete;
  ~RuntimeApartment() {
    if (initialised_) RoUninitialize();
  }

 private:
  bool initialised_;
};

// Where a toast's handlers report to, until the toast is forgotten; the handlers live as long as
// the platform holds them, which can be past that.
class Relay {
 public:
  explicit Relay(ToastEnded ended) : ended_(std::move(ended)) {}
  void report(ToastEnd how, HRESULT failure) {
    const std::lock_guard lock(mutex_);
    if (ended_) ended_(how, failure);
  }
  void stop() {
    const std::lock_guard lock(mutex_);
    ended_ = {};
  }

 private:
  std::mutex mutex_;
  ToastEnded ended_;
};

// A handler of one of ToastNotification's events. The platform raises them on its own threads:
// the handler is agile (IAgileObject), so the platform calls it where it is instead of marshalling
// it back to the UI thread's apartment, and it only hands the event on.
template <class Interface, class Args>
class ToastHandler final : public ComObject<Interface> {
 public:
  ToastHandler(const IID& iid, ToastEnd how, std::shared_ptr<Relay> relay)
      : ComObject<Interface>(iid, /*agile=*/true), how_(how), relay_(std::move(relay)) {}

  HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* /*sender*/, Args* args) noexcept override {
    try {
      HRESULT failure = S_OK;
      if constexpr (std::is_same_v<Args, IToastFailedEventArgs>) {
        if (args == nullptr || FAILED(args->get_ErrorCode(&failure))) failure = E_FAIL;
      }
      relay_->report(how_, failure);
    } catch (...) {
      log::log_caught("a toast's event could not be handled");
    }
    return S_OK;
  }

 private:
  const ToastEnd how_;
  const std::shared_ptr<Relay> relay_;
};

template <class Interface, class Args>
ComPtr<Interface> make_toast_handler(const IID& iid, ToastEnd how, const std::shared_ptr<Relay>& relay) {
  return ComPtr<Interface>::adopt(new ToastHandler<Interface, Args>(iid, how, relay));
}

class SystemShownToast final : public ShownToast {
 public:
  SystemShownToast(ComPtr<IToastNotification> toast, std::shared_ptr<Relay> relay)
      : toast_(std::move(toast)), relay_(std::move(relay)) {}
  SystemShownToast(const SystemShownToast&) = delete;
  SystemShownToast& operator=(const SystemShownToast&) = delete;
  ~SystemShownToast() override {
    relay_->stop();
    if (activated_) toast_->remove_Activated(*activated_);
    if (dismissed_) toast_->remove_Dismissed(*dismissed_);
    if (failed_) toast_->remove_Failed(*failed_);
  }

  Status subscribe() {
    EventRegistrationToken token{};
    auto on_activated = make_toast_handler<IToastActivatedHandler, IInspectable>(IID_IToastActivatedHandler,
                                                                                 ToastEnd::Activated, relay_);
    HRESULT added = toast_->add_Activated(on_activated.get(), &token);
    if (FAILED(added)) return Error{hresult_text("cannot follow the toast's clicks", added)};
    activated_ = token;
    auto on_dismissed = make_toast_handler<IToastDismissedHandler, IInspectable>(IID_IToastDismissedHandler,
                                                                                 ToastEnd::Dismissed, relay_);
    added = toast_->add_Dismissed(on_dismissed.get(), &token);
    if (FAILED(added)) return Error{hresult_text("cannot follow the toast's dismissal", added)};
    dismissed_ = token;
    auto on_failed = make_toast_handler<IToastFailedHandler, IToastFailedEventArgs>(IID_IToastFailedHandler,
                                                                                    ToastEnd::Failed, relay_);
    added = toast_->add_Failed(on_failed.get(), &token);
    if (FAILED(added)) return Error{hresult_text("cannot follow the toast's failure", added)};
    failed_ = token;
    return ok();
  }

  IToastNotification* toast() const noexcept { return toast_.get(); }

 private:
  ComPtr<IToastNotification> toast_;
  std::shared_ptr<Relay> relay_;
  std::optional<EventRegistrationToken> activated_;
  std::optional<EventRegistrationToken> dismissed_;
  std::optional<EventRegistrationToken> failed_;
};

// NotificationSetting: what the user or the system's policy turned off. DisabledByManifest (4)
// is a packaged application's own choice, which an unpackaged one cannot have made: left to Show.
std::string_view setting_refusal(INT32 setting) {
  switch (setting) {
    case 1: return "notifications are turned off for this application in the system's settings";
    case 2: return "notifications are turned off for this user";
    case 3: return "notifications are turned off by group policy";
    default: return {};
  }
}

class SystemToastNotifier final : public ToastNotifier {
 public:
  SystemToastNotifier(ComPtr<IToastNotifier> notifier, ComPtr<IToastNotificationFactory> factory,
                      MakeXmlDocument make_document)
      : notifier_(std::move(notifier)), factory_(std::move(factory)), make_document_(std::move(make_document)) {}

  Result<std::unique_ptr<ShownToast>> show(const std::string& xml, ToastEnded ended) override {
    INT32 setting = 0;
    // A notifier that cannot tell its setting still shows the toast, or reports why it did not.
    if (SUCCEEDED(notifier_->get_Setting(&setting)) && !setting_refusal(setting).empty())
      return Error{std::string(setting_refusal(setting))};

    auto made = make_document_();
    if (!made) return Error{made.error()};
    const ComPtr<IInspectable> instance = std::move(made).value();
    const auto io = instance.query<IXmlDocumentIO>(IID_IXmlDocumentIO);
    const auto document = instance.query<IXmlDocument>(IID_IXmlDocument);
    if (!io || !document) return Error{"the XML document has not the interfaces of one"};
    auto text = HString::make(to_wide(xml));
    if (!text) return Error{text.error()};
    const HRESULT loaded = io->LoadXml(text.value().get());
    if (FAILED(loaded)) return Error{hresult_text("the toast's XML does not load", loaded)};

    ComPtr<IToastNotification> toast;
    const HRESULT created = factory_->CreateToastNotification(document.get(), toast.out());
    if (FAILED(created)) return Error{hresult_text("cannot make the toast", created)};
    auto shown = std::make_unique<SystemShownToast>(std::move(toast), std::make_shared<Relay>(std::move(ended)));
    // Followed before it is shown, so no end can come before its handler.
    if (Status subscribed = shown->subscribe(); !subscribed) return Error{subscribed.error()};
    const HRESULT showed = notifier_->Show(shown->toast());
    if (FAILED(showed)) return Error{hresult_text("the notification platform refused the toast", showed)};
    return std::unique_ptr<ShownToast>(std::move(shown));
  }

 private:
  ComPtr<IToastNotifier> notifier_;
  ComPtr<IToastNotificationFactory> factory_;
  MakeXmlDocument make_document_;
};

// The system's notifier with the Windows Runtime it needs on this thread.
class ApartmentNotifier final : public ToastNotifier {
 public:
  ApartmentNotifier(std::unique_ptr<RuntimeApartment> apartment, std::unique_ptr<ToastNotifier> notifier)
      : apartment_(std::move(apartment)), notifier_(std::move(notifier)) {}
  Result<std::unique_ptr<ShownToast>> show(const std::string& xml, ToastEnded ended) override {
    return notifier_->show(xml, std::move(ended));
  }

 private:
  // Declared first, so the apartment outlives every object of the runtime the notifier holds.
  std::unique_ptr<RuntimeApartment> apartment_;
  std::unique_ptr<ToastNotifier> notifier_;
};

Result<ComPtr<IInspectable>> make_system_xml_document() {
  auto document_class = HString::make(kXmlDocumentClass);
  if (!document_class) return Error{document_class.error()};
  ComPtr<IInspectable> instance;
  const HRESULT activated = RoActivateInstance(document_class.value().get(), instance.out());
  if (FAILED(activated)) return Error{hresult_text("cannot make the toast's XML document", activated)};
  return instance;
}

}  // namespace

Result<std::unique_ptr<ToastNotifier>> make_system_toast_notifier(std::string_view app_user_model_id) {
  auto apartment = std::make_unique<RuntimeApartment>();
  auto manager_class = HString::make(kToastNotificationManagerClass);
  if (!manager_class) return Error{manager_class.error()};
  ComPtr<IToastNotificationManagerStatics> manager;
  const HRESULT found = RoGetActivationFactory(manager_class.value().get(), IID_IToastNotificationManagerStatics,
                                               reinterpret_cast<void**>(manager.out()));
  if (FAILED(found)) return Error{hresult_text("the system has no toast notifications", found)};
  auto id = HString::make(to_wide(app_user_model_id));
  if (!id) return Error{id.error()};
  ComPtr<IToastNotifier> notifier;
  const HRESULT made = manager->CreateToastNotifierWithId(id.value().get(), notifier.out());
  if (FAILED(made)) return Error{hresult_text("cannot make the toast notifier", made)};
  auto toast_class = HString::make(kToastNotificationClass);
  if (!toast_class) return Error{toast_class.error()};
  ComPtr<IToastNotificationFactory> factory;
  const HRESULT factory_found = RoGetActivationFactory(toast_class.value().get(), IID_IToastNotificationFactory,
                                                       reinterpret_cast<void**>(factory.out()));
  if (FAILED(factory_found)) return Error{hresult_text("the system cannot make toasts", factory_found)};
  return std::unique_ptr<ToastNotifier>(std::make_unique<ApartmentNotifier>(
      std::move(apartment), make_toast_notifier(std::move(notifier), std::move(factory), &make_system_xml_document)));
}

std::unique_ptr<ToastNotifier> make_toast_notifier(ComPtr<IToastNotifier> notifier,
                                                   ComPtr<IToastNotificationFactory> factory,
                                                   MakeXmlDocument make_document) {
  return std::make_unique<SystemToastNotifier>(std::move(notifier), std::move(factory), std::move(make_document));
}

}  // namespace tidewell::platform::win32
