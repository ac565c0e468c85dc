/*
 * Lets event handlers run without a browser: a test fills in a fake, passes it to the handler as
 * the event's arguments and then reads its fields. Fake supplies the counting and give_string the
 * hand-over of strings. A download takes two fakes: FakeDownloadStarting hands out a
 * FakeDownloadOperation, the handler subscribes there, and end() plays the finish. A menu is a
 * FakeMenuItems holding FakeMenuItem pointers. Fakes that refer to one another do not own one
 * another, so the test keeps them all alive while they are in use.
 */
#pragma once
// Fakes of the WebView2 SDK's event-argument interfaces: each implements the real interface of
// the SDK's header, holds what the runtime would hand the handler, and records what the handler
// set. They live on the test's stack: references are counted (a leak or an extra release shows)
// but never free the object.

#include <windows.h>
// After windows.h, which they need.
#include <WebView2.h>
#include <objbase.h>

#include <optional>
#include <string>
#include <vector>

namespace tidewell::platform::win32::testing {

// The SDK's getters hand out strings the caller frees with CoTaskMemFree.
inline HRESULT give_string(const std::wstring& text, LPWSTR* out) {
  // Room for the terminator too: "abc" takes (3 + 1) * 2 = 8 bytes, a wchar_t being two bytes on
  // Windows.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  // The one extra element is the terminator, which c_str() guarantees, so an empty text still
  // gives a valid string of its own to free.
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// Implements the three IUnknown methods once and leaves the interface's own methods to the derived
// fake. Copying is off because a copy would carry over a count, and in some fakes a handler
// pointer, that belongs to the original.
template <class Interface>
class Fake : public Interface {
 public:
  Fake() = default;
  Fake(const Fake&) = delete;
  Fake& operator=(const Fake&) = delete;
  // Refuses every interface, IUnknown included. Code that asks for a later version of the
  // arguments therefore takes the path it has for a runtime without that version.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  // Starts at one for the test itself. A handler that balances its calls leaves it at one: above
  // that is a leak, below it an extra release. The count is a plain integer, so a fake belongs on
  // one thread.
  ULONG references = 1;
};

class FakeDeferral final : public Fake<ICoreWebView2Deferral> {
 public:
  HRESULT STDMETHODCALLTYPE Complete() override {
    ++completed;
    return S_OK;
  }
  // A count rather than a flag, so completing the same deferral twice shows.
  int completed = 0;
};

class FakeNavigationStarting final : public Fake<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationStarting(std::wstring url) : uri(std::move(url)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_string(uri, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override {
    *out = redirected;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  // Reads as FALSE until the handler sets it, while the field itself still tells "never set" from
  // "set to FALSE".
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel.value_or(FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = 1;
    return S_OK;
  }
  std::wstring uri;
  BOOL redirected = FALSE;     // a server's redirect led here
  std::optional<BOOL> cancel;  // unset: the handler never said
};

class FakeNewWindowRequested final : public Fake<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowRequested(std::wstring url, BOOL user) : uri(std::move(url)), user_initiated(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_string(uri, out); }
  // Records the call alone: the window passed in is neither kept nor referenced, and get_NewWindow
  // goes on giving null.
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override {
    new_window_set = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled.value_or(FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override {
    *out = user_initiated;
    return S_OK;
  }
  // Fails, but notes the attempt first, so a test can check whether the handler tried to put its
  // decision off.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    *out = nullptr;
    deferral_taken = true;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  std::wstring uri;
  BOOL user_initiated;
  std::optional<BOOL> handled;
  bool new_window_set = false;
  bool deferral_taken = false;
};

// Holds one StateChanged subscription and plays the runtime's part for it. The other two events
// refuse subscribers with E_NOTIMPL.
class FakeDownloadOperation final : public Fake<ICoreWebView2DownloadOperation> {
 public:
  explicit FakeDownloadOperation(std::wstring url) : uri(std::move(url)) {}
  HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(ICoreWebView2BytesReceivedChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(ICoreWebView2EstimatedEndTimeChangedEventHandler*,
                                                        EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    // The fake keeps the pointer past this call, so it takes a reference of its own, as an event
    // source does.
    handler->AddRef();
    state_changed = handler;
    // An arbitrary value that remove_StateChanged compares with, so a handler that lost its token,
    // or never stored it, gets an error.
    token->value = 7;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    // A second removal fails here as well, since the first one cleared state_changed, and so it is
    // not counted in removed.
    if (token.value != 7 || state_changed == nullptr) return E_INVALIDARG;
    ++removed;
    // Released after the call that removes it returns, as an event source that is still invoking
    // the handler does.
    pending_release = state_changed;
    state_changed = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give_string(uri, out); }
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* out) override {
    *out = -1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* out) override {
    *out = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override { return give_string(result_path, out); }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* out) override {
    *out = state;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* out) override {
    *out = reason;
    return S_OK;
  }
  // These three succeed and change nothing; the download's state moves when the test calls end().
  HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Resume() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }

  // The runtime's side: the download ends in `end`, and the StateChanged handler hears of it.
  void end(COREWEBVIEW2_DOWNLOAD_STATE end_state, COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON end_reason,
           std::wstring path) {
    // All three are stored before the handler is invoked, because it reads them back through the
    // getters during the call. With no subscriber they are simply kept.
    state = end_state;
    reason = end_reason;
    result_path = std::move(path);
    if (state_changed == nullptr) return;
    // The handler may unsubscribe from inside Invoke, which clears state_changed, so the call goes
    // through a local pointer with its own reference. Of the references held here, the
    // subscription's one becomes two, Release brings it back to one, and the pending release, if
    // the handler unsubscribed, gives up the last.
    ICoreWebView2StateChangedEventHandler* handler = state_changed;
    handler->AddRef();
    handler->Invoke(this, nullptr);
    handler->Release();
    // The field is cleared before Release runs, so a later end() cannot release the same handler
    // again.
    if (pending_release != nullptr) std::exchange(pending_release, nullptr)->Release();
  }
  ~FakeDownloadOperation() {
    // A handler still subscribed when the fake goes is released here; remove_StateChanged has
    // already cleared the field for one that left.
    if (state_changed != nullptr) state_changed->Release();
  }

  std::wstring uri;
  std::wstring result_path;
  COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  ICoreWebView2StateChangedEventHandler* state_changed = nullptr;
  ICoreWebView2StateChangedEventHandler* pending_release = nullptr;
  int removed = 0;
};

// Ties a download's start to the operation the test supplies. The operation is held by reference
// and must outlive this object.
class FakeDownloadStarting final : public Fake<ICoreWebView2DownloadStartingEventArgs> {
 public:
  FakeDownloadStarting(FakeDownloadOperation& download, std::wstring proposed)
      : operation(download), result_file_path(std::move(proposed)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    // A COM getter hands its caller a reference to release, so operation.references goes from 1 to
    // 2 and should come back to 1 once the handler and whatever it started are done.
    operation.AddRef();
    *out = &operation;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel.value_or(FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override { return give_string(result_file_path, out); }
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR value) override {
    // The text is copied, so the handler may free its string after the call; value must not be
    // null. path_set tells a handler that chose the proposed path again from one that left it
    // alone.
    result_file_path = value;
    path_set = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled.value_or(FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    // Each call gives out the same deferral with one more reference. Comparing deferrals with
    // deferral.completed shows whether each one taken was completed.
    ++deferrals;
    deferral.AddRef();
    *out = &deferral;
    return S_OK;
  }
  FakeDownloadOperation& operation;
  std::wstring result_file_path;
  bool path_set = false;
  std::optional<BOOL> cancel;
  std::optional<BOOL> handled;
  FakeDeferral deferral;
  int deferrals = 0;
};

class FakeWebMessage final : public Fake<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The message is passed on as it stands and must already be JSON: a plain string needs its own
  // quotes inside the text.
  FakeWebMessage(std::wstring from, std::wstring message) : source(std::move(from)), json(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give_string(source, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override { return give_string(json, out); }
  // Fails as WebView2 does for a message that is not a string, so a handler has to read the JSON
  // form.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    *out = nullptr;
    return E_INVALIDARG;
  }
  std::wstring source;
  std::wstring json;
};

class FakeAcceleratorKey final : public Fake<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  FakeAcceleratorKey(COREWEBVIEW2_KEY_EVENT_KIND event_kind, UINT key) : kind(event_kind), virtual_key(key) {}
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override {
    *out = virtual_key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* out) override {
    *out = 0;
    return S_OK;
  }
  // All fields zero: no repeat count, no scan code, no modifier flags. A handler that needs
  // modifiers has to get them elsewhere.
  HRESULT STDMETHODCALLTYPE get_PhysicalKeyStatus(COREWEBVIEW2_PHYSICAL_KEY_STATUS* out) override {
    *out = {};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled.value_or(FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  COREWEBVIEW2_KEY_EVENT_KIND kind;
  UINT virtual_key;
  std::optional<BOOL> handled;
};

class FakeNavigationCompleted final : public Fake<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  // The two values are stored independently and not checked against each other, so the test has to
  // pass a pair that makes sense.
  FakeNavigationCompleted(BOOL is_success, COREWEBVIEW2_WEB_ERROR_STATUS error) : success(is_success), status(error) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override {
    *out = success;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
    *out = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = 1;
    return S_OK;
  }
  BOOL success;
  COREWEBVIEW2_WEB_ERROR_STATUS status;
};

// Gives the kind of failure alone. The reason and exit code belong to a later version of the
// interface, which QueryInterface refuses.
class FakeProcessFailed final : public Fake<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit FakeProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND failed) : kind(failed) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// An item points to its submenu's collection and the collection reads its items, so one of the two
// has to be declared ahead.
class FakeMenuItems;

class FakeMenuItem final : public Fake<ICoreWebView2ContextMenuItem> {
 public:
  // A null submenu means the item has none. A submenu passed in is not owned and must outlive the
  // item.
  FakeMenuItem(std::wstring item_name, BOOL enabled, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND item_kind,
               FakeMenuItems* submenu = nullptr)
      : name(std::move(item_name)), is_enabled(enabled), kind(item_kind), children(submenu) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return give_string(name, out); }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* out) override { return give_string(name, out); }
  HRESULT STDMETHODCALLTYPE get_CommandId(INT32* out) override {
    *out = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ShortcutKeyDescription(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_Icon(IStream** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsEnabled(BOOL value) override {
    is_enabled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* out) override {
    *out = is_enabled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsChecked(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_IsChecked(BOOL* out) override {
    *out = FALSE;
    return S_OK;
  }
  // Defined after FakeMenuItems, since converting the pointer to its interface and calling AddRef
  // need the complete type.
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** out) override;
  HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    // One handler is kept at a time: a new one replaces the last, whose reference is given back
    // here.
    if (selected != nullptr) selected->Release();
    handler->AddRef();
    selected = handler;
    token->value = 1;
    return S_OK;
  }
  // Unsubscribing is refused, so a handler stays until it is replaced or the item is destroyed.
  HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken) override { return E_NOTIMPL; }
  ~FakeMenuItem() {
    if (selected != nullptr) selected->Release();
  }
  // The user chooses the item, as the runtime reports it.
  HRESULT choose() { return selected != nullptr ? selected->Invoke(this, nullptr) : E_FAIL; }
  ICoreWebView2CustomItemSelectedEventHandler* selected = nullptr;
  std::wstring name;
  BOOL is_enabled;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind;
  FakeMenuItems* children;
};

// An ordered list of plain pointers. Inserting adds no reference and removing releases none, so
// the items must live at least as long as the collection uses them.
class FakeMenuItems final : public Fake<ICoreWebView2ContextMenuItemCollection> {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** out) override {
    if (index >= items.size()) return E_INVALIDARG;
    // The reference is the caller's to release, so a handler that walks the menu and forgets
    // leaves the item's count above one.
    items[index]->AddRef();
    *out = items[index];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items.size()) return E_INVALIDARG;
    // Later items move down by one: after index 0 of three is removed, the old item 1 is at 0.
    // Code that removes while walking forwards must not step on after a removal.
    items.erase(items.begin() + index);
    return S_OK;
  }
  // The items a test inserts are its own fakes.
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) override {
    // An index equal to the size is allowed and appends: with two items, 2 is accepted and 3
    // refused.
    if (index > items.size()) return E_INVALIDARG;
    // The cast is unchecked, so passing any other implementation of the interface would be
    // undefined behaviour.
    items.insert(items.begin() + index, static_cast<FakeMenuItem*>(item));
    return S_OK;
  }
  std::vector<FakeMenuItem*> items;
  // In menu order, so one comparison checks both which items are left and where they stand.
  std::vector<std::wstring> names() const {
    std::vector<std::wstring> out;
    for (const FakeMenuItem* item : items) out.push_back(item->name);
    return out;
  }
};

class FakeMenuTarget final : public Fake<ICoreWebView2ContextMenuTarget> {
 public:
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* out) override {
    *out = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* out) override { return flag(editable, out); }
  HRESULT STDMETHODCALLTYPE get_IsRequestedForMainFrame(BOOL* out) override { return flag(true, out); }
  HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_FrameUri(LPWSTR* out) override { return give_string(L"", out); }
  // Derived from link, so the flag and the address cannot disagree; a test sets just the one
  // field.
  HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* out) override { return flag(!link.empty(), out); }
  HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* out) override { return give_string(link, out); }
  HRESULT STDMETHODCALLTYPE get_HasLinkText(BOOL* out) override { return flag(false, out); }
  HRESULT STDMETHODCALLTYPE get_LinkText(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_HasSourceUri(BOOL* out) override { return flag(false, out); }
  HRESULT STDMETHODCALLTYPE get_SourceUri(LPWSTR* out) override { return give_string(L"", out); }
  HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* out) override { return flag(selection, out); }
  HRESULT STDMETHODCALLTYPE get_SelectionText(LPWSTR* out) override { return give_string(L"", out); }
  std::wstring link;  // empty: not on a link
  bool editable = false;
  bool selection = false;

 private:
  // BOOL is an int, so the bool is turned into exactly TRUE or FALSE before it is handed out.
  static HRESULT flag(bool value, BOOL* out) {
    *out = value ? TRUE : FALSE;
    return S_OK;
  }
};

inline HRESULT FakeMenuItem::get_Children(ICoreWebView2ContextMenuItemCollection** out) {
  *out = children;
  // An item without a submenu still succeeds, with null in *out, so the caller has to test the
  // pointer and not just the result.
  if (children != nullptr) children->AddRef();
  return S_OK;
}

}  // namespace tidewell::platform::win32::testing
