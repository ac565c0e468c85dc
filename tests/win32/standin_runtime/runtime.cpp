// A stand-in WebView2 runtime for the tests: WebView2Loader.dll's entry point and the environment,
// controller and view it makes, written from the SDK's WebView2.h. It answers as the runtime does
// (every creation and every completion later, from the message loop of the thread that asked,
// never inside the call), records each call the program makes, and plays the events a test asks
// for through its message-only window ("tidewell.StandinRuntime", WM_COPYDATA with a command).
//
// Documents have no content: a navigation starts, is asked about, commits and completes. A script
// added with AddScriptToExecuteOnDocumentCreated is in place once its completion has been
// delivered, which takes a few turns of the loop, as the runtime's trip to its browser process
// does; each document's record line says how many were in place when it was created.

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// After the SDK's header, through stubs.h: windows.h first.
#include "standin_runtime/stubs.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace standin {
namespace {

// Converts in two passes: the first call returns the byte count with the terminator, the second
// fills the string. L"é" measures 3 bytes, so `out` gets 2 and the terminator written by the
// second call falls on the string's own. Null text gives an empty string, which lets callers
// record optional arguments directly.
std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // One byte is just the terminator of an empty text and zero is a failed conversion; both end
  // here, before `bytes - 1` is used as a size.
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  return out;
}

// The reverse of utf8(), sized the same way. The length passed is -1, so the conversion stops at
// the first NUL inside `text`.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int chars = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(chars - 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), chars);
  return out;
}

// Strings handed over a COM interface belong to the caller, who frees them with CoTaskMemFree;
// that is why the copy comes from CoTaskMemAlloc and not from new.
HRESULT give(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // The terminator is counted here and copied below. "custom" takes 7 characters, which is 14
  // bytes with Windows' two-byte wchar_t.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  return S_OK;
}

// A counted reference, for what the stand-in keeps and hands out.
template <class T>
class Ref {
 public:
  Ref() = default;
  // Adds a reference of its own, for pointers that somebody else holds as well, such as a handler
  // passed in by the program or `this` inside a method.
  explicit Ref(T* raw) : raw_(raw) {
    if (raw_ != nullptr) raw_->AddRef();
  }
  // Takes over a reference the caller already has, without AddRef. Objects fresh from `new` come
  // in this way; the explicit constructor would count them once more than anyone releases.
  static Ref adopt(T* raw) {
    Ref ref;
    ref.raw_ = raw;
    return ref;
  }
  // Declaring this copy constructor means the class gets no implicit move constructor, so
  // std::move on a Ref copies it: one more AddRef and Release, and the source keeps its pointer.
  Ref(const Ref& other) : Ref(other.raw_) {}
  // `other` is taken by value, so the new object is counted before the old one is let go: after
  // the swap `other` holds the old pointer and releases it on return. Assigning a Ref to itself is
  // therefore harmless.
  Ref& operator=(Ref other) {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~Ref() {
    if (raw_ != nullptr) raw_->Release();
  }
  // The pointer is borrowed: no reference is added, so it is good only as long as some Ref keeps
  // the object.
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // Hands a new reference to an out-parameter.
  HRESULT give(T** out) const {
    if (out == nullptr) return E_POINTER;
    *out = raw_;
    // An empty Ref still answers S_OK, with null in `*out`. Otherwise the caller owns the
    // reference added here and has to release it.
    if (raw_ != nullptr) raw_->AddRef();
    return S_OK;
  }

 private:
  T* raw_ = nullptr;
};

// The handlers of one event, by token, in the order they were added.
template <class Handler>
class Handlers {
 public:
  // The call is recorded before its arguments are checked, so a refused registration shows in the
  // record too.
  HRESULT add(const char* event, Handler* handler, EventRegistrationToken* token) {
    record(std::string("add ") + event);
    if (handler == nullptr || token == nullptr) return E_POINTER;
    // Tokens count up from 1 and are not handed out again after a removal. The map is sorted by
    // token, which makes its order the order of registration, and a token left at 0 matches no
    // handler.
    token->value = next_++;
    handlers_.emplace(token->value, Ref<Handler>(handler));
    return S_OK;
  }
  // Removing an unknown or already removed token erases nothing and still answers S_OK.
  HRESULT remove(const char* event, EventRegistrationToken token) {
    record(std::string("remove ") + event);
    handlers_.erase(token.value);
    return S_OK;
  }
  template <class... Args>
  void raise(Args... args) {
    // A handler may remove itself or others while it runs.
    std::vector<Ref<Handler>> now;
    // Works on a copy of the list whose references keep each handler alive to the end of the
    // round. A handler removed by an earlier one in the same round is still called, and one added
    // during the round waits for the next event.
    for (const auto& [token, handler] : handlers_) now.push_back(handler);
    for (const auto& handler : now) handler->Invoke(args...);
  }
  bool empty() const { return handlers_.empty(); }

 private:
  std::map<INT64, Ref<Handler>> handlers_;
  INT64 next_ = 1;
};

class Runtime;
Runtime& runtime();

// The queue of what the runtime does later, and the window the test's commands arrive at.
class Runtime {
 public:
  // Without the variable, or with an empty one, file_ stays null and write() does nothing. The
  // file is opened for appending, so several processes or runs can share one record, and in binary
  // mode, so a line ends in a bare '\n'.
  Runtime() {
    if (const char* path = std::getenv("TIDEWELL_STANDIN_RECORD"); path != nullptr && *path != '\0') {
      file_ = std::fopen(path, "ab");
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Runtime::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"tidewell.StandinRuntime";
    RegisterClassExW(&window_class);
    // A window's messages are delivered on the thread that created it. Whichever thread calls
    // runtime() first therefore owns this window, and that thread's message loop runs the queued
    // jobs.
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              window_class.hInstance, nullptr);
    // Set after the window is made: its creation's messages come while runtime() is still making
    // this object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }

  // Each line is flushed at once, so that a reader in another process sees it and it is not lost
  // when the process ends abruptly, as `end-session` does through ExitProcess.
  void write(const std::string& line) {
    if (file_ == nullptr) return;
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
  }

  // Runs `job` after `turns` turns of the message loop.
  void later(std::function<void()> job, int turns = 1) {
    // Each extra turn wraps the job in another job. With turns = 3 the first message calls
    // later(job, 2), the second calls later(job, 1), and the third runs the job. Jobs queued in
    // the meantime with fewer turns overtake it.
    if (turns > 1) {
      // The lambda is mutable so that the job can be moved out of its capture; in a const call
      // operator std::move would quietly copy it.
      later([this, job = std::move(job), turns]() mutable { later(std::move(job), turns - 1); });
      return;
    }
    // The message carries no data: one is posted for each job queued, and each takes the job at
    // the front, so jobs run in the order they were queued. Nothing runs inside later() itself,
    // which is what keeps completions out of the call that asked for them.
    jobs_.push_back(std::move(job));
    PostMessageW(window_, kJob, 0, 0);
  }

  // What plays a test's command. It is empty until CreateCoreWebView2EnvironmentWithOptions sets
  // it to play(); a command that is played while it is empty is recorded and has no other effect.
  std::function<void(const std::string&)> command;

 private:
  static constexpr UINT kJob = WM_APP + 1;

  // Receives both kinds of traffic: kJob, which runs one queued job, and WM_COPYDATA, which turns
  // a test's command into a queued job. Anything else, and a kJob that finds the queue empty, goes
  // to DefWindowProcW.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* runtime = reinterpret_cast<Runtime*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (runtime == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    Runtime& self = *runtime;
    if (message == kJob && !self.jobs_.empty()) {
      // The job is taken off the queue before it runs. It may queue more jobs, or run a message
      // loop of its own that comes back in here, and then the next job must be at the front and
      // not this one again.
      auto job = std::move(self.jobs_.front());
      self.jobs_.pop_front();
      job();
      return 0;
    }
    if (message == WM_COPYDATA) {
      const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      // The text is copied now because the sender's data is valid only while WM_COPYDATA is being
      // handled, and the job runs later. Its length comes from cbData, so the sender needs no
      // terminator; one that is counted in would become part of the command.
      const std::string text(static_cast<const char*>(data->lpData), data->cbData);
      // Played after the test's SendMessage returns, from the loop, as the runtime's events come.
      self.later([&self, text] {
        // Written when the command is played, not when it arrives, so the lines that follow it in
        // the record are what happened from then on.
        self.write("command " + text);
        if (self.command) self.command(text);
      });
      return TRUE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  std::FILE* file_ = nullptr;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> jobs_;
};

// The object is never deleted, so no destructor runs at process exit to close the record or
// release the program's handlers held by jobs still in the queue.
Runtime& runtime() {
  // The process's one runtime, as the real loader keeps its own state for the process.
  static Runtime* const instance = new Runtime();
  return *instance;
}

// ---- event arguments ----

class NavigationStarting final : public StubICoreWebView2NavigationStartingEventArgs {
 public:
  NavigationStarting(std::wstring uri, UINT64 id, bool user) : uri_(std::move(uri)), id_(id), user_(user) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri_, out); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* out) override { return flag(user_, out); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* out) override { return flag(false, out); }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return flag(cancel_, out); }
  // The handlers of one event share this object, so the last one to write decides. View::navigate
  // reads the answer through cancelled() after all of them have returned.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }
  bool cancelled() const { return cancel_; }
  // The BOOL getter shared by the other event arguments and menu classes as well, hence public and
  // static. It writes exactly TRUE or FALSE and refuses a null `out`.
  static HRESULT flag(bool value, BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = value ? TRUE : FALSE;
    return S_OK;
  }

 private:
  std::wstring uri_;
  UINT64 id_;
  bool user_;
  bool cancel_ = false;
};

class NavigationCompleted final : public StubICoreWebView2NavigationCompletedEventArgs {
 public:
  NavigationCompleted(UINT64 id, bool success) : id_(id), success_(success) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* out) override { return NavigationStarting::flag(success_, out); }
  // The view reports failure here for one reason, a navigation that a NavigationStarting handler
  // cancelled, so the failed status is fixed to OPERATION_CANCELED. A successful navigation
  // carries UNKNOWN.
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* out) override {
    *out = success_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* out) override {
    *out = id_;
    return S_OK;
  }

 private:
  UINT64 id_;
  bool success_;
};

class ProcessFailed final : public StubICoreWebView2ProcessFailedEventArgs {
 public:
  explicit ProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind_;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Carries the sender's address and the message text exactly as the test gave it; the JSON is not
// parsed or checked.
class WebMessage final : public StubICoreWebView2WebMessageReceivedEventArgs {
 public:
  WebMessage(std::wstring source, std::wstring json) : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give(source_, out); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* out) override { return give(json_, out); }

 private:
  std::wstring source_;
  std::wstring json_;
};

class CookieList final : public StubICoreWebView2CookieList {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(UINT* out) override {
    *out = 0;
    return S_OK;
  }
};

class CookieManager final : public StubICoreWebView2CookieManager {
 public:
  // Answers every address with an empty list, one turn later. The job holds a reference to the
  // handler, so the program may drop its own at once. The list is released after Invoke unless the
  // handler took a reference to it.
  HRESULT STDMETHODCALLTYPE GetCookies(LPCWSTR uri, ICoreWebView2GetCookiesCompletedHandler* handler) override {
    record("GetCookies " + utf8(uri));
    if (handler == nullptr) return E_POINTER;
    runtime().later([handler = Ref<ICoreWebView2GetCookiesCompletedHandler>(handler)] {
      auto list = Ref<ICoreWebView2CookieList>::adopt(new CookieList());
      handler->Invoke(S_OK, list.get());
    });
    return S_OK;
  }
};

// Settings are recorded and not kept: switching one off changes nothing in how the view behaves. A
// call leaves a line such as "Settings.IsScriptEnabled off".
class Settings final : public StubICoreWebView2Settings {
 public:
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL on) override { return put("AreDevToolsEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL on) override { return put("IsStatusBarEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL on) override { return put("IsWebMessageEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL on) override { return put("IsScriptEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL on) override {
    return put("AreDefaultScriptDialogsEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL on) override {
    return put("AreDefaultContextMenusEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL on) override { return put("IsZoomControlEnabled", on); }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL on) override {
    return put("IsBuiltInErrorPageEnabled", on);
  }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL on) override { return put("AreHostObjectsAllowed", on); }

 private:
  static HRESULT put(const char* name, BOOL on) {
    record(std::string("Settings.") + name + (on != FALSE ? " on" : " off"));
    return S_OK;
  }
};

// ---- downloads ----

class DownloadOperation final : public StubICoreWebView2DownloadOperation {
 public:
  // A download starts IN_PROGRESS with nothing received and an empty result path. finish() moves
  // it to COMPLETED or INTERRUPTED in a single step, so no progress is seen in between.
  explicit DownloadOperation(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return give(uri_, out); }
  HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* out) override { return give(L"text/calendar", out); }
  HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* out) override { return give(L"", out); }
  HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* out) override {
    *out = static_cast<INT64>(kBody.size());
    return S_OK;
  }
  // Either nothing or the whole body: 0 while in progress or interrupted, 32 once completed.
  HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* out) override {
    *out = state_ == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED ? static_cast<INT64>(kBody.size()) : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* out) override {
    *out = state_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* out) override {
    *out = reason_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override { return give(path_, out); }
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override {
    return changed_.add("StateChanged", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
    return changed_.remove("StateChanged", token);
  }

  // The runtime's part once the program let the download go (or not): the file written whole
  // at the path the program chose, then the state's change.
  void finish(bool cancelled, const std::wstring& path) {
    // Kept for a cancelled download too, so get_ResultFilePath then names a file that was not
    // written.
    path_ = path;
    if (cancelled) {
      state_ = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
      reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
      record("download cancelled " + utf8(uri_.c_str()));
    } else {
      // CREATE_ALWAYS replaces a file already at the path, so a program may reserve the name with
      // an empty file before it lets the download go on. The missing share mode keeps others from
      // opening the file while it is written.
      const HANDLE file =
          CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      DWORD written = 0;
      // The order matters: WriteFile is reached only with a valid handle, and `written` is
      // compared only after it succeeded. A short write counts as a failed download, just as a
      // file that could not be created does.
      const bool whole = file != INVALID_HANDLE_VALUE &&
                         WriteFile(file, kBody.data(), static_cast<DWORD>(kBody.size()), &written, nullptr) &&
                         written == kBody.size();
      // Closed before the state changes, because the handlers raised below may want to open or
      // move the file, which the unshared handle would prevent.
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      state_ = whole ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
      reason_ =
          whole ? COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE : COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_FAILED;
      record(std::string(whole ? "download completed " : "download failed ") + utf8(path.c_str()));
    }
    // Raised last, when path, state and reason are final, since a handler reads them back through
    // this same object.
    changed_.raise(static_cast<ICoreWebView2DownloadOperation*>(this), static_cast<IUnknown*>(nullptr));
  }

 private:
  // 32 bytes, two lines of 15 and 13 characters with a CR LF each. The size answered by
  // get_TotalBytesToReceive and the bytes written to disk both come from here.
  static constexpr std::string_view kBody = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
  std::wstring uri_;
  std::wstring path_;
  COREWEBVIEW2_DOWNLOAD_STATE state_ = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason_ = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
  Handlers<ICoreWebView2StateChangedEventHandler> changed_;
};

class DownloadStarting;

// The deferral of one DownloadStarting: its completion lets the runtime go on with the download.
class Deferral final : public StubICoreWebView2Deferral {
 public:
  // `done` holds a reference to the event arguments, which keeps them alive until the deferral
  // completes. If the deferral is released without Complete, `done` is dropped unrun and the
  // download stays in progress.
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  // The first call queues the rest of the download for a later turn, so the file is not yet
  // written when Complete returns. A second call finds done_ empty and answers with an error.
  HRESULT STDMETHODCALLTYPE Complete() override {
    record("Deferral.Complete");
    if (!done_) return kAlreadyCompleted;
    auto done = std::move(done_);
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly; the
    // check for a second Complete depends on that.
    done_ = nullptr;
    runtime().later(std::move(done));
    return S_OK;
  }

 private:
  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
  static constexpr HRESULT kAlreadyCompleted = static_cast<HRESULT>(0x8007139F);
  std::function<void()> done_;
};

class DownloadStarting final : public StubICoreWebView2DownloadStartingEventArgs {
 public:
  DownloadStarting(Ref<DownloadOperation> operation, std::wstring path)
      : operation_(std::move(operation)), path_(std::move(path)) {}
  // The caller owns the reference added here. The program needs the operation beyond the event, to
  // follow its StateChanged.
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
    if (out == nullptr) return E_POINTER;
    *out = operation_.get();
    operation_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override { return NavigationStarting::flag(cancel_, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* out) override { return give(path_, out); }
  // Replaces the default path chosen by View::download. It is read when the download goes on, so
  // with a deferral the program can still set it after its handler has returned. Null is stored as
  // an empty path.
  HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override {
    path_ = path != nullptr ? path : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return NavigationStarting::flag(handled_, out); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  // Setting deferred_ stops after_event() from going on by itself. The deferral's job holds a
  // reference to these arguments, because View::download drops its own as soon as it returns.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** out) override {
    if (out == nullptr) return E_POINTER;
    deferred_ = true;
    *out = new Deferral([self = Ref<DownloadStarting>(this)] { self->go_on(); });
    return S_OK;
  }

  // After the event: at once unless the program took a deferral, else when it completes it.
  void after_event() {
    // Without a deferral the file is written and StateChanged raised right here, before
    // View::download returns.
    if (!deferred_) go_on();
  }

 private:
  // The program's decisions are read at this moment and not when the event was raised, so a
  // put_Cancel made during a deferral counts.
  void go_on() { operation_->finish(cancel_, path_); }

  Ref<DownloadOperation> operation_;
  std::wstring path_;
  bool cancel_ = false;
  // Kept for get_Handled alone; it has no influence on how the download goes on.
  bool handled_ = false;
  bool deferred_ = false;
};

// ---- the context menu ----

class MenuItems;

class MenuItem final : public StubICoreWebView2ContextMenuItem {
 public:
  MenuItem(std::wstring label, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind) : label_(std::move(label)), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return give(L"custom", out); }
  HRESULT STDMETHODCALLTYPE get_Label(LPWSTR* out) override { return give(label_, out); }
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND* out) override {
    *out = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsEnabled(BOOL* out) override { return NavigationStarting::flag(true, out); }
  // Items have no submenu: null together with S_OK, whatever their kind.
  HRESULT STDMETHODCALLTYPE get_Children(ICoreWebView2ContextMenuItemCollection** out) override {
    *out = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_CustomItemSelected(ICoreWebView2CustomItemSelectedEventHandler* handler,
                                                   EventRegistrationToken* token) override {
    return selected_.add("CustomItemSelected", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_CustomItemSelected(EventRegistrationToken token) override {
    return selected_.remove("CustomItemSelected", token);
  }
  const std::wstring& label() const { return label_; }
  // Plays the user's choice of this item. The handlers get the item itself as the sender, with no
  // further arguments.
  void select() { selected_.raise(this, static_cast<IUnknown*>(nullptr)); }

 private:
  std::wstring label_;
  COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind_;
  Handlers<ICoreWebView2CustomItemSelectedEventHandler> selected_;
};

class MenuItems final : public StubICoreWebView2ContextMenuItemCollection {
 public:
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(items_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** out) override {
    if (index >= items_.size()) return E_INVALIDARG;
    // The caller receives a reference of its own, so the item outlives a later RemoveValueAtIndex.
    return items_[index].give(out);
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items_.size()) return E_INVALIDARG;
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem* item) override {
    // An index equal to the count is allowed and appends. On an empty menu index 0 works and index
    // 1 is refused.
    if (index > items_.size() || item == nullptr) return E_INVALIDARG;
    // Only items the environment made can go into a menu, as with the runtime.
    items_.insert(items_.begin() + index, Ref<ICoreWebView2ContextMenuItem>(item));
    return S_OK;
  }
  // The item the environment made with `label`, or none.
  MenuItem* find(const std::wstring& label) const {
    for (const auto& item : items_) {
      // The cast is valid because items come from Environment::CreateContextMenuItem, which makes
      // MenuItem objects. An item of another class in the menu would make it undefined behaviour.
      auto* ours = static_cast<MenuItem*>(item.get());
      // With equal labels the first one in the menu wins. The pointer returned is borrowed and
      // stays good while the menu holds the item.
      if (ours->label() == label) return ours;
    }
    return nullptr;
  }

 private:
  std::vector<Ref<ICoreWebView2ContextMenuItem>> items_;
};

class MenuTarget final : public StubICoreWebView2ContextMenuTarget {
 public:
  MenuTarget(std::wstring link, std::wstring page) : link_(std::move(link)), page_(std::move(page)) {}
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND* out) override {
    *out = COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND_PAGE;
    return S_OK;
  }
  // An empty link means the pointer is over no link; there is no separate flag for it.
  HRESULT STDMETHODCALLTYPE get_HasLinkUri(BOOL* out) override { return NavigationStarting::flag(!link_.empty(), out); }
  HRESULT STDMETHODCALLTYPE get_LinkUri(LPWSTR* out) override { return give(link_, out); }
  HRESULT STDMETHODCALLTYPE get_PageUri(LPWSTR* out) override { return give(page_, out); }
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* out) override { return NavigationStarting::flag(false, out); }
  HRESULT STDMETHODCALLTYPE get_HasSelection(BOOL* out) override { return NavigationStarting::flag(false, out); }

 private:
  std::wstring link_;
  std::wstring page_;
};

class MenuRequested final : public StubICoreWebView2ContextMenuRequestedEventArgs {
 public:
  MenuRequested(Ref<ICoreWebView2ContextMenuItemCollection> items, Ref<ICoreWebView2ContextMenuTarget> target)
      : items_(std::move(items)), target_(std::move(target)) {}
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    return items_.give(out);
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** out) override {
    return target_.give(out);
  }
  // Accepted and dropped: get_Handled goes on answering FALSE, and View::context_menu makes its
  // choice either way.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override { return NavigationStarting::flag(false, out); }

 private:
  Ref<ICoreWebView2ContextMenuItemCollection> items_;
  Ref<ICoreWebView2ContextMenuTarget> target_;
};

// ---- the view, its controller and the environment ----

// HRESULT_FROM_WIN32(ERROR_INVALID_STATE): what a closed view and its controller answer.
constexpr HRESULT kClosed = static_cast<HRESULT>(0x8007139F);

class View final : public StubICoreWebView2_11 {
 public:
  // `number` is this view's place in the process-wide count of views. The record uses it to tell
  // views apart when the program makes a new one.
  explicit View(int number) : number_(number) {}

  // Closing only sets a flag, since queued jobs and the program may still hold references. Methods
  // that give the view something to do check it and answer kClosed.
  void close() { closed_ = true; }
  bool closed() const { return closed_; }
  int number() const { return number_; }

  // As in the methods below, the call is recorded before the closed check, so the record also
  // shows what the program asked of a view that was already closed.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    record("get_Settings");
    if (closed_) return kClosed;
    return settings_.give(out);
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override { return give(source_, out); }
  // Answers before anything has happened. NavigationStarting, the commit and the completion come
  // from a later turn, so S_OK means just that the navigation is queued.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    record("Navigate " + utf8(uri));
    if (closed_) return kClosed;
    navigate(uri, false);
    return S_OK;
  }
  // The HTML is ignored: the navigation runs as one to about:blank and passes through the same
  // events.
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override {
    record("NavigateToString");
    if (closed_) return kClosed;
    navigate(L"about:blank", false);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reload() override {
    record("Reload");
    if (closed_) return kClosed;
    // Uses the last committed address at the time of the call. A navigation that is queued but not
    // yet committed does not change what is reloaded.
    navigate(source_, false);
    return S_OK;
  }
  // Recorded and nothing more; a navigation already in the queue still runs.
  HRESULT STDMETHODCALLTYPE Stop() override {
    record("Stop");
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    // Numbers the requests from 1. The same number appears in the completion's record line and in
    // the id given to the handler, "script-1" for the first.
    const int id = ++scripts_requested_;
    record("AddScriptToExecuteOnDocumentCreated " + std::to_string(id));
    if (closed_) return kClosed;
    // In place once the browser process has it: a few turns of the loop later.
    runtime().later(
        [this, self = Ref<View>(this), id,
         handler = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(handler)] {
          // Counted before the handler is called, so a navigation the handler starts has this
          // script in place. Navigate called right after the first request, without waiting, runs
          // on the first turn while the script needs three, and its document is recorded with
          // "scripts 0 of 1".
          ++scripts_in_place_;
          record("AddScriptToExecuteOnDocumentCreated " + std::to_string(id) + " completed");
          // The id string is a temporary that lives until Invoke returns; a handler that wants to
          // keep it has to copy it. A null handler is allowed, and the script still counts.
          if (handler) handler->Invoke(S_OK, wide("script-" + std::to_string(id)).c_str());
        },
        3);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR, ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    record("ExecuteScript");
    if (closed_) return kClosed;
    // The script is not run. A handler gets the JSON text null as the result one turn later;
    // without a handler there is nothing to queue.
    if (handler != nullptr) {
      runtime().later(
          [handler = Ref<ICoreWebView2ExecuteScriptCompletedHandler>(handler)] { handler->Invoke(S_OK, L"null"); });
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    record("PostWebMessageAsJson " + utf8(json));
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    // The context goes into the record as the number of its enumerator. The filter itself is not
    // stored.
    record("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(static_cast<int>(context)));
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager** out) override {
    record("get_CookieManager");
    if (closed_) return kClosed;
    return cookies_.give(out);
  }

// Each use makes the add_ and remove_ pair of one event and the member that keeps its handlers:
// STANDIN_EVENT(ProcessFailed, ...) makes ProcessFailed_, which fail() raises. The name is also
// the text in the record, as in "add ProcessFailed". An event that nothing below raises can still
// be registered for, and the registration is recorded.
#define STANDIN_EVENT(Name, Handler)                                                               \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return Name##_.add(#Name, handler, token);                                                     \
  }                                                                                                \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override {                 \
    return Name##_.remove(#Name, token);                                                           \
  }                                                                                                \
  Handlers<Handler> Name##_;
  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
  STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler)
  STANDIN_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
  STANDIN_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)
  STANDIN_EVENT(FrameCreated, ICoreWebView2FrameCreatedEventHandler)
  STANDIN_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler)
  STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
  STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)
  STANDIN_EVENT(SourceChanged, ICoreWebView2SourceChangedEventHandler)
  STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
  STANDIN_EVENT(HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
  STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler)
#undef STANDIN_EVENT

  // A navigation as the runtime runs it: asked about, then (unless cancelled) committed with the
  // scripts that are in place, then completed.
  void navigate(const std::wstring& uri, bool user) {
    // Taken when the navigation is asked for, not when it runs, so ids follow the order of the
    // calls, and cancelled navigations use one up too. The first is 1.
    const UINT64 id = ++navigations_;
    // `self` keeps the view alive until the job runs, even if the program has released it by then;
    // `this` alone would not.
    runtime().later([this, self = Ref<View>(this), uri, id, user] {
      // A view closed between the request and this turn raises no events at all for the
      // navigation, not even a failed completion.
      if (closed_) return;
      auto starting = Ref<NavigationStarting>::adopt(new NavigationStarting(uri, id, user));
      NavigationStarting_.raise(static_cast<ICoreWebView2*>(this), starting.get());
      // source_ is left alone, so get_Source goes on naming the previous document. The failed
      // completion carries the same id as the start, which is how the program matches the two.
      if (starting->cancelled()) {
        record("navigation " + std::to_string(id) + " cancelled " + utf8(uri.c_str()));
        auto completed = Ref<NavigationCompleted>::adopt(new NavigationCompleted(id, false));
        NavigationCompleted_.raise(static_cast<ICoreWebView2*>(this), completed.get());
        return;
      }
      // Set before the completion is raised, so a handler that asks get_Source gets the new
      // address.
      source_ = uri;
      // The line the tests read to see whether a document got its scripts: "document 1 about:blank
      // scripts 2 of 2" means that both scripts requested so far were in place, while "1 of 2"
      // means the program navigated too early for one.
      record("document " + std::to_string(number_) + " " + utf8(uri.c_str()) + " scripts " +
             std::to_string(scripts_in_place_) + " of " + std::to_string(scripts_requested_));
      auto completed = Ref<NavigationCompleted>::adopt(new NavigationCompleted(id, true));
      NavigationCompleted_.raise(static_cast<ICoreWebView2*>(this), completed.get());
      // Written after the handlers have returned, so calls they made on the view stand above this
      // line. A cancelled navigation is recorded the other way round, before its handlers run.
      record("navigation " + std::to_string(id) + " completed " + utf8(uri.c_str()));
    });
  }

  // Raises the event and changes no state: after a renderer's exit the view still accepts calls.
  // For the browser's exit, play() closes the controller and the view first.
  void fail(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    auto args = Ref<ProcessFailed>::adopt(new ProcessFailed(kind));
    ProcessFailed_.raise(static_cast<ICoreWebView2*>(this),
                         static_cast<ICoreWebView2ProcessFailedEventArgs*>(args.get()));
  }

  // The source is the last committed address, so a message played before the first navigation
  // comes from about:blank.
  void message(const std::wstring& json) {
    auto args = Ref<WebMessage>::adopt(new WebMessage(source_, json));
    WebMessageReceived_.raise(static_cast<ICoreWebView2*>(this),
                              static_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args.get()));
  }

  // A download of `uri` that the page started, to the runtime's default path in the user's
  // Downloads folder.
  void download(const std::wstring& uri) {
    PWSTR folder = nullptr;
    SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder);
    std::wstring path = folder != nullptr ? folder : L"";
    // Freed on failure too: CoTaskMemFree accepts null, and the path then starts at the backslash.
    CoTaskMemFree(folder);
    // The file name is what follows the last slash: "files/team.ics" gives "\\team.ics". Without a
    // slash find_last_of returns npos, npos + 1 wraps to 0, and the whole address is the name. A
    // query string stays in the name.
    path += L"\\" + uri.substr(uri.find_last_of(L'/') + 1);
    auto operation = Ref<DownloadOperation>::adopt(new DownloadOperation(uri));
    auto args = Ref<DownloadStarting>::adopt(new DownloadStarting(operation, path));
    DownloadStarting_.raise(static_cast<ICoreWebView2*>(this),
                            static_cast<ICoreWebView2DownloadStartingEventArgs*>(args.get()));
    // Has to follow the raise, since the handlers decide during it whether to cancel, to change
    // the path or to take a deferral.
    args->after_event();
  }

  // The pointer's menu over a link; then the item labelled `choose` is chosen, when the program
  // put one in.
  void context_menu(const std::wstring& link, const std::wstring& choose) {
    // The menu starts empty, without the browser's usual entries, so the count recorded below is
    // the number of items the program put in.
    auto items = Ref<MenuItems>::adopt(new MenuItems());
    auto target = Ref<MenuTarget>::adopt(new MenuTarget(link, source_));
    auto args = Ref<MenuRequested>::adopt(new MenuRequested(Ref<ICoreWebView2ContextMenuItemCollection>(items.get()),
                                                            Ref<ICoreWebView2ContextMenuTarget>(target.get())));
    ContextMenuRequested_.raise(static_cast<ICoreWebView2*>(this),
                                static_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args.get()));
    UINT32 count = 0;
    items->get_Count(&count);
    record("context menu items " + std::to_string(count));
    // Looked up after the event because the program inserts its items while it is raised. `items`
    // holds the menu until this method returns, which keeps the chosen item alive while its
    // handlers run.
    MenuItem* chosen = items->find(choose);
    if (chosen == nullptr) {
      record("context menu has no " + utf8(choose.c_str()));
      return;
    }
    // Recorded before the choice is played, so whatever the item's handler does comes after this
    // line.
    record("context menu chose " + utf8(choose.c_str()));
    chosen->select();
  }

 private:
  int number_;
  bool closed_ = false;
  std::wstring source_ = L"about:blank";
  UINT64 navigations_ = 0;
  // Requested counts calls, including those refused on a closed view; in place counts delivered
  // completions. The second trails the first, and the gap is what the document's record line
  // shows.
  int scripts_requested_ = 0;
  int scripts_in_place_ = 0;
  Ref<ICoreWebView2Settings> settings_ = Ref<ICoreWebView2Settings>::adopt(new Settings());
  Ref<ICoreWebView2CookieManager> cookies_ = Ref<ICoreWebView2CookieManager>::adopt(new CookieManager());
};

class Controller final : public StubICoreWebView2Controller {
 public:
  Controller(HWND parent, Ref<View> view) : parent_(parent), view_(std::move(view)) {}

  View* view() const { return view_.get(); }
  HWND parent() const { return parent_; }
  // Leaves the same state as Close() but writes no "Close view" line, so the record tells a
  // browser that went away from a controller the program closed.
  void browser_ended() {
    closed_ = true;
    view_->close();
  }

  // Answers on a closed controller as well, with a view that then returns kClosed to its callers.
  // The reference added belongs to the caller.
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    record("get_CoreWebView2");
    if (out == nullptr) return E_POINTER;
    *out = view_.get();
    view_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    // Records the size without the position: left 10 and right 810 give a width of 800. The bounds
    // are stored even when the controller is closed and the call answers kClosed.
    record("put_Bounds " + std::to_string(bounds.right - bounds.left) + "x" +
           std::to_string(bounds.bottom - bounds.top));
    bounds_ = bounds;
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    *out = bounds_;
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
    record("put_ZoomFactor");
    // Kept for get_ZoomFactor; setting it does not raise ZoomFactorChanged.
    zoom_ = zoom;
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* out) override {
    *out = zoom_;
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record(std::string("put_IsVisible ") + (visible != FALSE ? "on" : "off"));
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    // The view's number shows which view was given the focus when the process has had several.
    record("MoveFocus " + std::to_string(static_cast<int>(reason)) + " view " + std::to_string(view_->number()));
    return closed_ ? kClosed : S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return closed_ ? kClosed : S_OK; }
  // May be called again: each call is recorded and answers S_OK. Environment::current() can still
  // hold the controller, so later commands reach the closed view.
  HRESULT STDMETHODCALLTYPE Close() override {
    record("Close view " + std::to_string(view_->number()));
    closed_ = true;
    view_->close();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler* handler,
                                                  EventRegistrationToken* token) override {
    return zoom_changed_.add("ZoomFactorChanged", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken token) override {
    return zoom_changed_.remove("ZoomFactorChanged", token);
  }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    return keys_.add("AcceleratorKeyPressed", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
    return keys_.remove("AcceleratorKeyPressed", token);
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler* handler,
                                         EventRegistrationToken* token) override {
    return got_focus_.add("GotFocus", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override {
    return got_focus_.remove("GotFocus", token);
  }

 private:
  HWND parent_;
  Ref<View> view_;
  bool closed_ = false;
  RECT bounds_{};
  double zoom_ = 1.0;
  Handlers<ICoreWebView2ZoomFactorChangedEventHandler> zoom_changed_;
  Handlers<ICoreWebView2AcceleratorKeyPressedEventHandler> keys_;
  Handlers<ICoreWebView2FocusChangedEventHandler> got_focus_;
};

class BrowserExited final : public StubICoreWebView2BrowserProcessExitedEventArgs {
 public:
  HRESULT STDMETHODCALLTYPE get_BrowserProcessExitKind(COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND* out) override {
    *out = COREWEBVIEW2_BROWSER_PROCESS_EXIT_KIND_FAILED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* out) override {
    *out = 0;
    return S_OK;
  }
};

class Environment final : public StubICoreWebView2Environment9 {
 public:
  explicit Environment(int number) : number_(number) {}

  // S_OK means the request is queued; the outcome reaches the handler on a later turn. A missing
  // handler and an environment whose browser has ended are refused directly.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    record("CreateCoreWebView2Controller environment " + std::to_string(number_));
    if (handler == nullptr) return E_POINTER;
    if (ended_) return kClosed;
    runtime().later([this, self = Ref<Environment>(this), parent,
                     handler = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(handler)] {
      // Read when the job runs, so the refusal comes through the handler after the call itself has
      // succeeded. The value must be exactly "controller"; "environment" is handled in the
      // exported function instead.
      if (const char* fail = std::getenv("TIDEWELL_STANDIN_FAIL");
          fail != nullptr && std::string(fail) == "controller") {
        record("controller refused");
        handler->Invoke(E_ABORT, nullptr);
        return;
      }
      auto view = Ref<View>::adopt(new View(++views_made()));
      auto controller = Ref<Controller>::adopt(new Controller(parent, view));
      // Set before the handler is told, so a command finds the new controller from the first
      // moment the program has it. It replaces the previous one: commands reach the newest
      // controller only.
      current() = controller;
      current_environment() = Ref<Environment>(this);
      record("controller made view " + std::to_string(view->number()));
      handler->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* out) override { return give(L"0.0.0.0 stand-in", out); }
  // The icon stream is ignored and a null label becomes an empty one. The caller owns the new
  // item; inserting it in a menu adds a second reference.
  HRESULT STDMETHODCALLTYPE CreateContextMenuItem(LPCWSTR label, IStream*, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND kind,
                                                  ICoreWebView2ContextMenuItem** out) override {
    record("CreateContextMenuItem " + utf8(label));
    if (out == nullptr) return E_POINTER;
    *out = new MenuItem(label != nullptr ? label : L"", kind);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_BrowserProcessExited(ICoreWebView2BrowserProcessExitedEventHandler* handler,
                                                     EventRegistrationToken* token) override {
    return exited_.add("BrowserProcessExited", handler, token);
  }
  HRESULT STDMETHODCALLTYPE remove_BrowserProcessExited(EventRegistrationToken token) override {
    return exited_.remove("BrowserProcessExited", token);
  }

  void browser_ended() {
    // Set before the handlers run, so one that asks this environment for a new controller gets
    // kClosed and has to create a new environment.
    ended_ = true;
    auto args = Ref<BrowserExited>::adopt(new BrowserExited());
    exited_.raise(static_cast<ICoreWebView2Environment*>(this),
                  static_cast<ICoreWebView2BrowserProcessExitedEventArgs*>(args.get()));
  }

  // Counted for the whole process and not for each environment, so a view made after a browser's
  // exit does not repeat an earlier number.
  static int& views_made() {
    static int made = 0;
    return made;
  }
  // Holds a reference of its own, so the controller and its view stay reachable for commands after
  // the program has released them. It is empty until the first controller has been made.
  static Ref<Controller>& current() {
    static Ref<Controller> controller;
    return controller;
  }
  static Ref<Environment>& current_environment() {
    static Ref<Environment> environment;
    return environment;
  }

 private:
  int number_;
  bool ended_ = false;
  Handlers<ICoreWebView2BrowserProcessExitedEventHandler> exited_;
};

int& environments_made() {
  static int made = 0;
  return made;
}

// The test's commands, each played on the current view and its window.
void play(const std::string& text) {
  // A command is one word, then the rest of the text as a single argument. std::ws drops the
  // blanks between them; blanks inside the argument stay. A command with no argument leaves `rest`
  // empty.
  std::istringstream words(text);
  std::string verb;
  words >> verb;
  std::string rest;
  std::getline(words >> std::ws, rest);
  // A copy of the reference and not the static itself, so the controller outlives the command even
  // if a handler leads to a newer one taking its place.
  const Ref<Controller> controller = Environment::current();
  if (!controller) {
    record("no view for " + verb);
    return;
  }
  View* view = controller->view();
  const HWND window = controller->parent();
  if (verb == "navigate") {
    // Marked as the user's, unlike the navigations the program asks for, so get_IsUserInitiated
    // answers TRUE and the program's handling of clicked links can be tested.
    view->navigate(wide(rest), true);
  } else if (verb == "message") {
    view->message(wide(rest));
  } else if (verb == "download") {
    view->download(wide(rest));
  } else if (verb == "render-exit") {
    view->fail(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
  } else if (verb == "browser-exit") {
    // The browser process takes the controller and the view with it; both then answer as closed.
    const Ref<Environment> environment = Environment::current_environment();
    // The order is what the program sees: everything is closed first, then ProcessFailed is raised
    // on the view, then BrowserProcessExited on the environment. A handler of either finds the
    // view already refusing calls.
    controller->browser_ended();
    view->fail(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    if (environment) environment->browser_ended();
  } else if (verb == "context-menu") {
    // "context-menu LINK|LABEL"
    const auto bar = rest.find('|');
    // Split at the first bar. "|Copy" is a menu over no link, from which Copy is chosen. Without a
    // bar the whole argument is the link and the label is empty, so an item is chosen only if its
    // own label is empty.
    view->context_menu(wide(rest.substr(0, bar)), bar == std::string::npos ? L"" : wide(rest.substr(bar + 1)));
  } else if (verb == "activate") {
    SetForegroundWindow(window);
    // The system may refuse to bring the window to the foreground, so the activation message is
    // also sent directly, and the window reacts in either case. The record then says which of the
    // two happened.
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    record(std::string("activated ") + (GetForegroundWindow() == window ? "foreground" : "background"));
  } else if (verb == "close") {
    // Posted, not sent, so the window closes on a later turn, when this command is no longer on
    // the stack.
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (verb == "end-session") {
    // The answer is recorded but not acted on: WM_ENDSESSION follows with TRUE even when the
    // program answered 0. Both are sent, so each line is written after the program has finished
    // handling that message.
    const LRESULT may_end = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    record("WM_QUERYENDSESSION answered " + std::to_string(static_cast<long long>(may_end)));
    SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    record("WM_ENDSESSION returned");
    // The system ends the process once every window has answered WM_ENDSESSION.
    ExitProcess(0);
  } else {
    record("unknown command " + verb);
  }
}

}  // namespace

// The first call creates the runtime and its window on the calling thread, whether or not a record
// file is wanted.
void record(const std::string& line) { runtime().write(line); }

}  // namespace standin

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                             ICoreWebView2EnvironmentOptions* options,
                                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  using namespace standin;
  // Recording comes before anything else, which also creates the runtime's window on the thread
  // that asks for the environment. A null folder is recorded as empty text.
  record("CreateCoreWebView2EnvironmentWithOptions folder " + utf8(browser_folder) + " data " + utf8(user_data_folder) +
         (options != nullptr ? " options" : ""));
  if (handler == nullptr) return E_POINTER;
  // Set here and not in Runtime's constructor, because play() needs the classes defined after
  // Runtime. Setting it again for a further environment changes nothing.
  runtime().command = &play;
  // Unlike the controller's refusal, this is decided at the time of the call, but the handler
  // still hears of it a turn later, with E_FAIL and no environment.
  if (const char* fail = std::getenv("TIDEWELL_STANDIN_FAIL"); fail != nullptr && std::string(fail) == "environment") {
    runtime().later([handler = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler)] {
      record("environment refused");
      handler->Invoke(E_FAIL, nullptr);
    });
    return S_OK;
  }
  runtime().later([handler = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(handler)] {
    // The job's own reference ends with the job. The environment lives on if the handler took a
    // reference, and later also through current_environment() once it has made a controller.
    auto environment = Ref<Environment>::adopt(new Environment(++environments_made()));
    record("environment made " + std::to_string(environments_made()));
    handler->Invoke(S_OK, environment.get());
  });
  return S_OK;
}
