#include "win32/downloads/download_starting.h"

#include <memory>
#include <utility>

#include "downloads/mark_of_the_web.h"
#include "log/log.h"
#include "navigation/navigation_policy.h"
#include "text/utf8.h"
#include "win32/downloads/mark_of_the_web.h"

namespace tidewell::platform::win32 {
namespace {

using DownloadHandler = std::function<bool(DownloadEvent& event)>;

// Completes the runtime's deferral when the last holder lets go of it, whichever path that is.
class DeferralCompleter {
 public:
  explicit DeferralCompleter(ComPtr<ICoreWebView2Deferral> deferral) : deferral_(std::move(deferral)) {}
  DeferralCompleter(const DeferralCompleter&) = delete;
  DeferralCompleter& operator=(const DeferralCompleter&) = delete;
  ~DeferralCompleter() {
    if (deferral_) deferral_->Complete();
  }

 private:
  ComPtr<ICoreWebView2Deferral> deferral_;
};

std::string interrupt_text(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
  switch (reason) {
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE: return "the disk is full";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_ACCESS_DENIED: return "access to the file was denied";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_BLOCKED_BY_POLICY: return "the file was blocked by policy";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_MALICIOUS: return "the file was found to be malicious";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_SECURITY_CHECK_FAILED: return "the security check failed";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_FAILED: return "the network failed";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_TIMEOUT: return "the network timed out";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NETWORK_DISCONNECTED: return "the network was disconnected";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED: return "cancelled";
    case COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_SHUTDOWN: return "the window closed";
    default: return "interrupted (reason " + std::to_string(static_cast<int>(reason)) + ")";
  }
}

// The mark of the web goes on a completed download here, before the shell hears of it, since the
// shell may open the file at once: Office then opens it in Protected View and SmartScreen checks a
// program. Without it (a drive whose file system keeps no streams, a failed write) the file is
// kept, and the shell is told not to open it unasked.
bool mark_as_from_the_internet(const std::string& path, const std::string& url, const std::string& page_url) {
  const Status marked = write_mark_of_the_web(path, downloads::zone_identifier_text(url, page_url));
  if (!marked) {
    log::warn("could not mark a download as from the internet",
              {{"path", text::replace_invalid_utf8(path)}, {"error", marked.error()}});
  }
  return static_cast<bool>(marked);
}

// Reports the download's end once to the handler, then stops listening. `destination` is where
// the shell had it saved, `page_url` the page it started on.
void follow_to_end(const ComPtr<ICoreWebView2DownloadOperation>& operation, DownloadHandler handler, std::uint64_t id,
                   std::string url, std::string page_url, std::string destination) {
  auto token = std::make_shared<EventRegistrationToken>();
  ICoreWebView2DownloadOperation* raw = operation.get();
  auto changed = make_handler<ICoreWebView2StateChangedEventHandler>(
      IID_ICoreWebView2StateChangedEventHandler, "a download's end",
      [raw, handler = std::move(handler), id, url = std::move(url), page_url = std::move(page_url),
       destination = std::move(destination), token](ICoreWebView2DownloadOperation*, IUnknown*) {
        COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
        if (FAILED(raw->get_State(&state)) || state == COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
        DownloadFinished finished{.id = id, .url = url, .path = std::nullopt, .success = false, .error = {}};
        if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
          finished.success = true;
          finished.path = read_string(raw, &ICoreWebView2DownloadOperation::get_ResultFilePath);
          finished.may_open_unasked = mark_as_from_the_internet(destination, url, page_url);
        } else {
          COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
          raw->get_InterruptReason(&reason);
          finished.error = interrupt_text(reason);
        }
        // The operation holds this handler: removing it last, after the handler has run, lets both go.
        const auto keep = handler;
        raw->remove_StateChanged(*token);
        DownloadEvent event = std::move(finished);
        keep(event);
        return S_OK;
      });
  if (FAILED(operation->add_StateChanged(changed.get(), token.get()))) {
    log::warn("download failed",
              {{"url", navigation::loggable_url(url)}, {"error", "could not follow the download to its end"}});
  }
}

}  // namespace

HRESULT on_download_starting(const WindowSettings& settings, std::uint64_t id, const std::string& page_url,
                             ICoreWebView2DownloadStartingEventArgs* args, const PostJob& post) {
  // The shell shows downloads its own way; the runtime's download bubble stays closed.
  args->put_Handled(TRUE);
  ComPtr<ICoreWebView2DownloadOperation> operation;
  ComPtr<ICoreWebView2Deferral> deferral;
  if (!settings.download || FAILED(args->get_DownloadOperation(operation.out())) || !operation ||
      FAILED(args->GetDeferral(deferral.out()))) {
    // Without a handler the window takes no downloads.
    args->put_Cancel(TRUE);
    return S_OK;
  }
  auto completer = std::make_shared<DeferralCompleter>(std::move(deferral));
  DownloadStarted started{
      .id = id,
      .url = read_string(operation.get(), &ICoreWebView2DownloadOperation::get_Uri),
      .page_url = page_url,
      .destination = read_string(args, &ICoreWebView2DownloadStartingEventArgs::get_ResultFilePath)};
  ComPtr<ICoreWebView2DownloadStartingEventArgs> held(args);
  // Cancelled until the handler lets it go, so a job that never runs cancels the download.
  args->put_Cancel(TRUE);
  const bool posted = post([held, operation, completer, handler = settings.download, started]() mutable {
    const std::string url = started.url;
    DownloadEvent event = std::move(started);
    if (!handler(event)) return;
    const auto& chosen = std::get<DownloadStarted>(event);
    if (FAILED(held->put_ResultFilePath(to_wide(chosen.destination).c_str()))) return;
    follow_to_end(operation, handler, chosen.id, url, chosen.page_url, chosen.destination);
    held->put_Cancel(FALSE);
  });
  // Not posted: the job and its hold on the deferral are gone already, and the download stays cancelled.
  (void)posted;
  return S_OK;
}

}  // namespace tidewell::platform::win32
