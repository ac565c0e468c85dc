// The system's notifier over fakes of the notification platform's objects, which implement the
// same WinRT interfaces (checked against the Windows SDK in winrt_toasts_test.cpp): Wine has no
// notification platform to make the real ones. What is under test is what the shell does with
// them: the document loaded, the toast made from it and shown, its three events followed by agile
// handlers and reported as they come, the handlers removed when the toast is forgotten, and each
// refusal turned into an error with the platform's code.

#include <windows.h>
// After windows.h, which it needs.
#include <winstring.h>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "win32/common/com_object.h"
#include "win32/notifications/system_toast_notifier.h"

namespace tidewell::platform::win32 {
namespace {

using namespace winrt;

// IInspectable's ID, as inspectable.h gives it; no library of MinGW-w64 defines IID_IInspectable.
constexpr IID kIInspectable = {0xaf86e2e0, 0xb12d, 0x4c6a, {0x9c, 0x5a, 0xd7, 0xaa, 0x65, 0x10, 0x1e, 0x90}};

// The backend's COM object shape, answering IInspectable too, with its three methods, which the
// shell never calls.
template <class Interface>
class FakeObject : public ComObject<Interface> {
 public:
  explicit FakeObject(const IID& iid) : ComObject<Interface>(iid) {}
  // Adds IInspectable to what the base answers. A null out goes on to the base and is never
  // written through here.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (out != nullptr && IsEqualIID(iid, kIInspectable)) {
      *out = static_cast<Interface*>(this);
      // The caller gets a reference of its own. The this-> is required because the base depends on
      // the template parameter, so a bare AddRef would not be looked up there.
      this->AddRef();
      return S_OK;
    }
    return ComObject<Interface>::QueryInterface(iid, out);
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) noexcept override { return E_NOTIMPL; }
};

// An XmlDocument: both of its interfaces on one object.
class FakeXmlDocument final : public IXmlDocumentIO, public IXmlDocument {
 public:
  // Each of the two bases has its own IUnknown part, so every answer names the base it comes
  // through. IUnknown must give the same pointer each time, since COM compares objects by it; here
  // that is the IXmlDocumentIO side.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (IsEqualIID(iid, IID_IXmlDocumentIO) || IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIInspectable)) {
      *out = static_cast<IXmlDocumentIO*>(this);
    } else if (IsEqualIID(iid, IID_IXmlDocument)) {
      *out = static_cast<IXmlDocument*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // Reached only when an interface was found, so a refused query leaves the count as it was.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The count is kept in a local because the object may be gone by the return, and reading
    // references_ then would touch freed memory.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetIids(ULONG*, IID**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) noexcept override { return E_NOTIMPL; }
  // Records the text before answering with load_result, so a load set to fail still leaves what it
  // was given in loaded.
  HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) noexcept override {
    UINT32 length = 0;
    const wchar_t* text = WindowsGetStringRawBuffer(xml, &length);
    // Built from the length rather than up to a terminator, so a null character inside the string
    // would be kept and compared too.
    loaded = std::wstring(text, length);
    return load_result;
  }
  HRESULT STDMETHODCALLTYPE LoadXmlWithSettings(HSTRING, void*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SaveToFileAsync(void*, void**) noexcept override { return E_NOTIMPL; }

  // Empty until LoadXml is called, which tells a document never loaded from one loaded with empty
  // text.
  std::optional<std::wstring> loaded;
  HRESULT load_result = S_OK;

 private:
  // Starts at one for whoever creates the object; the fixture hands that reference to ComPtr with
  // adopt, so no AddRef goes with it.
  std::atomic<ULONG> references_{1};
};

// Keeps the handler given for each event, so that a test raises an event by calling Invoke on the
// stored handler, and notes each removal, so that it can see afterwards what is still followed.
class FakeToast final : public FakeObject<IToastNotification> {
 public:
  explicit FakeToast(IXmlDocument* document) : FakeObject(IID_IToastNotification), content(document) {}
  HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ExpirationTime(void*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ExpirationTime(void**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_Dismissed(IToastDismissedHandler* handler,
                                          EventRegistrationToken* token) noexcept override {
    return add(dismissed, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) noexcept override {
    return remove(dismissed, token);
  }
  HRESULT STDMETHODCALLTYPE add_Activated(IToastActivatedHandler* handler,
                                          EventRegistrationToken* token) noexcept override {
    return add(activated, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) noexcept override {
    return remove(activated, token);
  }
  HRESULT STDMETHODCALLTYPE add_Failed(IToastFailedHandler* handler, EventRegistrationToken* token) noexcept override {
    return add(failed, handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) noexcept override {
    return remove(failed, token);
  }

  // One event's state. The removed flag is separate from the handler because removal drops the
  // handler, and an empty handler alone could also mean that none was ever added.
  template <class Handler>
  struct Event {
    ComPtr<Handler> handler;
    std::optional<INT64> token;
    bool removed = false;
  };
  Event<IToastActivatedHandler> activated;
  Event<IToastDismissedHandler> dismissed;
  Event<IToastFailedHandler> failed;
  ComPtr<IXmlDocument> content;

 private:
  // Holds one handler per event: a second add would replace the first. The tokens come from one
  // counter shared by the three events, so the first three adds get 101, 102 and 103, and a token
  // handed to the wrong event's remove does not match.
  template <class Handler>
  HRESULT add(Event<Handler>& event, Handler* handler, EventRegistrationToken* token) {
    event.handler = ComPtr<Handler>(handler);
    event.token = ++next_token_;
    token->value = *event.token;
    return S_OK;
  }
  template <class Handler>
  HRESULT remove(Event<Handler>& event, EventRegistrationToken token) {
    // An empty token equals no value, so removing a handler that was never added fails here as
    // well. It is EXPECT because ASSERT returns void and cannot be used in a function that returns
    // an HRESULT.
    EXPECT_EQ(event.token, token.value) << "removed with the token it was added with";
    event.removed = true;
    // Gives up the toast's reference, so after removal a handler lives only as long as someone
    // else holds it.
    event.handler.reset();
    return S_OK;
  }
  INT64 next_token_ = 100;
};

class FakeFactory final : public FakeObject<IToastNotificationFactory> {
 public:
  FakeFactory() : FakeObject(IID_IToastNotificationFactory) {}
  HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                    IToastNotification** value) noexcept override {
    // The new toast's first reference goes to made and the AddRef below is the caller's. The toast
    // therefore outlives the shell's release of it, and its removed flags can still be read.
    made = ComPtr<FakeToast>::adopt(new FakeToast(content));
    made->AddRef();
    *value = made.get();
    return S_OK;
  }
  // Null until a toast is created, so it also tells how far a show got before it was refused.
  ComPtr<FakeToast> made;
};

class FakeNotifier final : public FakeObject<IToastNotifier> {
 public:
  FakeNotifier() : FakeObject(IID_IToastNotifier) {}
  HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) noexcept override {
    // Noted before the result is returned, so a refused toast counts as well. The pointers carry
    // no reference: they are there to be compared and counted, not followed.
    shown.push_back(notification);
    return show_result;
  }
  HRESULT STDMETHODCALLTYPE Hide(IToastNotification*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Setting(INT32* value) noexcept override {
    *value = setting;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddToSchedule(void*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveFromSchedule(void*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(void**) noexcept override { return E_NOTIMPL; }

  std::vector<IToastNotification*> shown;
  HRESULT show_result = S_OK;
  INT32 setting = 0;  // NotificationSetting_Enabled
};

class FakeFailedArgs final : public FakeObject<IToastFailedEventArgs> {
 public:
  explicit FakeFailedArgs(HRESULT code) : FakeObject(IID_IToastFailedEventArgs), code_(code) {}
  HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* value) noexcept override {
    *value = code_;
    return S_OK;
  }

 private:
  HRESULT code_;
};

// One call of the ended callback. The defaulted comparison lets a whole vector of reports be
// checked at once, order included.
struct Report {
  ToastEnd how;
  HRESULT failure;
  friend bool operator==(const Report&, const Report&) = default;
};

class SystemNotifier : public ::testing::Test {
 protected:
  // The notifier gets references of its own to the fakes, while the fixture keeps the concrete
  // types to set up and inspect. The document function reads document_error_ when it is called,
  // not when the notifier is made.
  std::unique_ptr<ToastNotifier> make() {
    return make_toast_notifier(ComPtr<IToastNotifier>(notifier_.get()),
                               ComPtr<IToastNotificationFactory>(factory_.get()),
                               [this]() -> Result<ComPtr<IInspectable>> {
                                 if (document_error_) return Error{*document_error_};
                                 // The cast picks one of the document's two IInspectable bases;
                                 // without it the conversion would be ambiguous.
                                 return ComPtr<IInspectable>(static_cast<IXmlDocumentIO*>(document_.get()));
                               });
  }
  // Appends without a lock, which is enough because these tests invoke the handlers on their own
  // thread.
  ToastEnded recorder() {
    return [this](ToastEnd how, HRESULT failure) { reports_.push_back({how, failure}); };
  }

  ComPtr<FakeNotifier> notifier_ = ComPtr<FakeNotifier>::adopt(new FakeNotifier());
  ComPtr<FakeFactory> factory_ = ComPtr<FakeFactory>::adopt(new FakeFactory());
  ComPtr<FakeXmlDocument> document_ = ComPtr<FakeXmlDocument>::adopt(new FakeXmlDocument());
  std::optional<std::string> document_error_;
  std::vector<Report> reports_;
};

TEST_F(SystemNotifier, ShowsTheDocumentAndFollowsItsEventsUntilForgotten) {
  const auto toasts = make();
  auto shown = toasts->show("<toast launch=\"x\"><text>caf\xC3\xA9</text></toast>", recorder());
  ASSERT_TRUE(shown) << shown.error();
  // The two UTF-8 bytes C3 A9 must arrive as the single UTF-16 unit 00E9; widening byte by byte
  // would give two characters.
  EXPECT_EQ(document_->loaded, L"<toast launch=\"x\"><text>caf\u00e9</text></toast>");
  ASSERT_TRUE(factory_->made);
  FakeToast& toast = *factory_->made.get();
  // The document's two interfaces lie at different addresses in the object, so this comparison
  // fails if the IXmlDocumentIO pointer is passed on unconverted.
  EXPECT_EQ(toast.content.get(), static_cast<IXmlDocument*>(document_.get()))
      << "made from the document's IXmlDocument";
  EXPECT_EQ(notifier_->shown, std::vector<IToastNotification*>{&toast});
  ASSERT_TRUE(toast.activated.handler && toast.dismissed.handler && toast.failed.handler);

  // The platform calls them on its own threads: they are agile, and each is only its own delegate.
  struct Interfaces {
    const char* name;
    IUnknown* handler;
    // The ID the handler must answer to, and below it that of another event's handler, which it
    // must refuse. A handler that said yes to every ID would pass the first check and fail the
    // second.
    const IID& own;
    const IID& other;
  };
  const Interfaces handlers[] = {
      {"Activated", toast.activated.handler.get(), IID_IToastActivatedHandler, IID_IToastFailedHandler},
      {"Dismissed", toast.dismissed.handler.get(), IID_IToastDismissedHandler, IID_IToastActivatedHandler},
      {"Failed", toast.failed.handler.get(), IID_IToastFailedHandler, IID_IToastDismissedHandler},
  };
  for (const Interfaces& h : handlers) {
    SCOPED_TRACE(h.name);
    for (const IID* iid : {&h.own, &IID_IAgileObject, &IID_IUnknown}) {
      ComPtr<IUnknown> answered;
      EXPECT_EQ(h.handler->QueryInterface(*iid, reinterpret_cast<void**>(answered.out())), S_OK);
    }
    ComPtr<IUnknown> refused;
    EXPECT_EQ(h.handler->QueryInterface(h.other, reinterpret_cast<void**>(refused.out())), E_NOINTERFACE);
  }

  // What each event reports, as the platform raises it.
  const ComPtr<FakeFailedArgs> failed_args = ComPtr<FakeFailedArgs>::adopt(new FakeFailedArgs(0x803E0115));
  EXPECT_EQ(toast.activated.handler->Invoke(&toast, nullptr), S_OK);
  EXPECT_EQ(toast.dismissed.handler->Invoke(&toast, nullptr), S_OK);
  EXPECT_EQ(toast.failed.handler->Invoke(&toast, failed_args.get()), S_OK);
  // Without arguments there is no code to read, and the failure is still reported, as E_FAIL.
  EXPECT_EQ(toast.failed.handler->Invoke(&toast, nullptr), S_OK);
  // The cast is needed because 0x803E0115 is an unsigned constant too large for a signed HRESULT,
  // and braces refuse a narrowing conversion.
  const std::vector<Report> expected = {{ToastEnd::Activated, S_OK},
                                        {ToastEnd::Dismissed, S_OK},
                                        {ToastEnd::Failed, static_cast<HRESULT>(0x803E0115)},
                                        {ToastEnd::Failed, E_FAIL}};
  EXPECT_EQ(reports_, expected);

  // Forgotten: every handler is removed with its token, and one the platform still holds and
  // calls reports nothing.
  const ComPtr<IToastActivatedHandler> held = toast.activated.handler;
  shown.value().reset();
  EXPECT_TRUE(toast.activated.removed && toast.dismissed.removed && toast.failed.removed);
  EXPECT_EQ(held->Invoke(&toast, nullptr), S_OK);
  EXPECT_EQ(reports_.size(), expected.size());
}

TEST_F(SystemNotifier, RefusalsComeBackAsErrorsAndLeaveNothingFollowed) {
  struct Case {
    const char* name;
    INT32 setting;
    std::optional<std::string> document_error;
    HRESULT load_result;
    HRESULT show_result;
    std::optional<std::string> error;  // nothing: shown
    // Whether Show was called, not whether it succeeded: the last case has both an error and true
    // here.
    bool shown;
  };
  const Case cases[] = {
      {"turned off for the application",
       1,
       {},
       S_OK,
       S_OK,
       "notifications are turned off for this application in the system's settings",
       false},
      {"turned off for the user", 2, {}, S_OK, S_OK, "notifications are turned off for this user", false},
      {"turned off by policy", 3, {}, S_OK, S_OK, "notifications are turned off by group policy", false},
      {"a manifest's choice is left to Show", 4, {}, S_OK, S_OK, std::nullopt, true},
      {"no XML document", 0, "cannot make the toast's XML document (0x80040154)", S_OK, S_OK,
       "cannot make the toast's XML document (0x80040154)", false},
      {"the XML does not load", 0, {}, E_INVALIDARG, S_OK, "the toast's XML does not load (0x80070057)", false},
      {"Show refuses", 0, {}, S_OK, E_ACCESSDENIED, "the notification platform refused the toast (0x80070005)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    notifier_->setting = c.setting;
    // The fakes are shared by all the cases, so what the previous one left in them is cleared
    // before each show.
    notifier_->shown.clear();
    notifier_->show_result = c.show_result;
    document_->load_result = c.load_result;
    document_error_ = c.document_error;
    // A refusal that comes before the toast is made must find this null, or the check below would
    // look at the previous case's toast.
    factory_->made.reset();
    // The notifier is a temporary and is destroyed at the end of this statement, so the shown
    // toast has to do without it from here on.
    auto shown = make()->show("<toast/>", recorder());
    // Success becomes an empty optional, so one comparison checks both whether the show succeeded
    // and the exact error text.
    EXPECT_EQ(shown ? std::nullopt : std::optional<std::string>(shown.error()), c.error);
    EXPECT_EQ(notifier_->shown.size(), c.shown ? 1u : 0u);
    // Applies only when a toast was made and then refused. One that was shown is still followed at
    // this point, until shown goes out of scope at the end of the pass.
    if (!shown && factory_->made) {
      const FakeToast& toast = *factory_->made.get();
      EXPECT_TRUE(toast.activated.removed && toast.dismissed.removed && toast.failed.removed)
          << "a toast that was not shown is followed no more";
    }
  }
  // A refusal is told through show's result alone; the ended callback must not run for it as well.
  EXPECT_TRUE(reports_.empty());
}

}  // namespace
}  // namespace tidewell::platform::win32
