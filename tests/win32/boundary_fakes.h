/*
 * Plays the WebView2 runtime's side of these calls: a test builds an object with what a handler
 * will read, passes it in, and then looks at the public fields for what the handler set. Objects
 * with several interface versions answer only for the IIDs the test lists, so it can also play a
 * runtime that lacks the newer ones. Requests for a deferral fail but leave a mark. The resource
 * event holds a counted reference to its response, so that response has to outlive the event.
 */
#pragma once
// Fakes of the SDK's interfaces behind the web view's doors that no navigation passes: permission
// requests, resource requests and their responses, and the view's settings. Like sdk_fakes.h's, they
// live on the test's stack and count references without freeing the object.

#include <map>
#include <string>
#include <vector>

#include "sdk_fakes.h"

namespace tidewell::platform::win32::testing {

// Answers QueryInterface for `iids` with itself (an args object of the runtime is one object
// behind its numbered interfaces).
template <class Interface>
class NumberedFake : public Fake<Interface> {
 public:
  // Only the listed IIDs are answered, with no exception for IUnknown or for Interface itself: a
  // test has to name each one its handler asks for.
  explicit NumberedFake(std::vector<IID> answered) : iids(std::move(answered)) {}
  // One pointer serves every listed version because the numbered interfaces derive from one
  // another in a single line, so the newest one's method table begins with the methods of the
  // older ones. An IID from outside that line must not be listed.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    for (const IID& known : iids) {
      if (IsEqualIID(known, iid)) {
        // COM has the caller release what it was given, so the reference is counted before the
        // pointer is handed out. The "this->" is needed because the base class depends on the
        // template parameter.
        this->AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
      }
    }
    *out = nullptr;
    // The answer an older runtime gives for an interface it does not know. Leaving an IID out of
    // the list therefore leads a handler onto its fallback path.
    return E_NOINTERFACE;
  }
  std::vector<IID> iids;
};

class FakePermissionRequested final : public NumberedFake<ICoreWebView2PermissionRequestedEventArgs3> {
 public:
  FakePermissionRequested(COREWEBVIEW2_PERMISSION_KIND asked, std::vector<IID> answered)
      : NumberedFake(std::move(answered)), kind(asked) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_string(L"https://app.tidewell.test/", out); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  // Every request counts as the user's own action, so a denial seen in a test cannot come from a
  // missing gesture.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* out) override {
    *out = state.value_or(COREWEBVIEW2_PERMISSION_STATE_DEFAULT);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE value) override {
    state = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    *out = nullptr;
    // Lets a test see that the handler tried to decide later. The call fails and gives no
    // deferral, so the decision has to be made before the handler returns.
    deferral_taken = true;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled.value_or(FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_SavesInProfile(BOOL* out) override {
    *out = saves.value_or(TRUE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_SavesInProfile(BOOL value) override {
    saves = value;
    return S_OK;
  }
  COREWEBVIEW2_PERMISSION_KIND kind;
  // Empty until the handler sets it, which keeps "never decided" apart from "set to the default";
  // get_State gives DEFAULT for both. The two below work alike: an unset handled reads as FALSE,
  // an unset saves as TRUE.
  std::optional<COREWEBVIEW2_PERMISSION_STATE> state;
  std::optional<BOOL> handled;
  std::optional<BOOL> saves;
  bool deferral_taken = false;
};

// A GET request for a fixed address. It has no content, which is a success with a null stream,
// while asking for its headers or changing the request fails.
class FakeResourceRequest final : public Fake<ICoreWebView2WebResourceRequest> {
 public:
  explicit FakeResourceRequest(std::wstring url) : uri(std::move(url)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_string(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override { return give_string(L"GET", out); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  std::wstring uri;
};

// A response the test made: what the handler answered with.
class FakeResourceResponse final : public Fake<ICoreWebView2WebResourceResponse> {
 public:
  FakeResourceResponse(int code, std::wstring phrase, std::wstring head, std::string content)
      : status(code), reason(std::move(phrase)), headers(std::move(head)), body(std::move(content)) {}
  // Gives no stream even when there is a body: tests read the body and headers fields directly, as
  // the constructor stored them.
  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    *out = status;
    return S_OK;
  }
  // Overwrites the code given at construction, so a test sees the last one set; the reason phrase
  // behaves the same way.
  HRESULT STDMETHODCALLTYPE put_StatusCode(int value) override {
    status = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* out) override { return give_string(reason, out); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR value) override {
    reason = value;
    return S_OK;
  }
  int status;
  std::wstring reason;
  std::wstring headers;
  std::string body;
};

class FakeResourceRequested final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  FakeResourceRequested(std::wstring url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT kind)
      : request(std::move(url)), context(kind) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    // The request is a member of this object, so the reference only keeps the count even with the
    // caller's Release. It does not extend the request's life, and the pointer must not be used
    // after the event is gone.
    request.AddRef();
    *out = &request;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
    *out = response;
    // Before a response is set, the caller gets null and S_OK, and there is nothing to count.
    if (response != nullptr) response->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // The new response is counted before the old one is released. If the same response is set
    // again, the other order could drop its last reference in between. Null is accepted and clears
    // the response.
    if (value != nullptr) value->AddRef();
    if (response != nullptr) response->Release();
    response = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    *out = nullptr;
    deferral_taken = true;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* out) override {
    *out = context;
    return S_OK;
  }
  ~FakeResourceRequested() {
    // Gives back the reference put_Response took. A response on the test's stack must therefore be
    // declared before this object, so that it is destroyed after it.
    if (response != nullptr) response->Release();
  }
  FakeResourceRequest request;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  ICoreWebView2WebResourceResponse* response = nullptr;
  bool deferral_taken = false;
};

// The view's settings, one object behind its numbered interfaces, recording every switch set.
class FakeSettings final : public NumberedFake<ICoreWebView2Settings4> {
 public:
  explicit FakeSettings(std::vector<IID> answered) : NumberedFake(std::move(answered)) {}
// Makes the getter and setter of one switch, with the switch's own name as the key:
// put_IsScriptEnabled(FALSE) leaves switches["IsScriptEnabled"] at FALSE. A switch never set reads
// as TRUE. The getter asks count() first because operator[] would add an entry, and the map would
// then show switches that were only read.
#define TIDEWELL_FAKE_SWITCH(Name)                              \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* out) override {    \
    *out = switches.count(#Name) != 0 ? switches[#Name] : TRUE; \
    return S_OK;                                                \
  }                                                             \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {   \
    switches[#Name] = value;                                    \
    return S_OK;                                                \
  }
  TIDEWELL_FAKE_SWITCH(IsScriptEnabled)
  TIDEWELL_FAKE_SWITCH(IsWebMessageEnabled)
  TIDEWELL_FAKE_SWITCH(AreDefaultScriptDialogsEnabled)
  TIDEWELL_FAKE_SWITCH(IsStatusBarEnabled)
  TIDEWELL_FAKE_SWITCH(AreDevToolsEnabled)
  TIDEWELL_FAKE_SWITCH(AreDefaultContextMenusEnabled)
  TIDEWELL_FAKE_SWITCH(AreHostObjectsAllowed)
  TIDEWELL_FAKE_SWITCH(IsZoomControlEnabled)
  TIDEWELL_FAKE_SWITCH(IsBuiltInErrorPageEnabled)
  TIDEWELL_FAKE_SWITCH(AreBrowserAcceleratorKeysEnabled)
  TIDEWELL_FAKE_SWITCH(IsPasswordAutosaveEnabled)
  TIDEWELL_FAKE_SWITCH(IsGeneralAutofillEnabled)
#undef TIDEWELL_FAKE_SWITCH
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
  // A missing key means the switch was never set, which is different from one set to TRUE although
  // both read the same through the getter. Setting a switch twice keeps the last value only.
  std::map<std::string, BOOL> switches;  // what was set, by the switch's name
};

}  // namespace tidewell::platform::win32::testing
