/*
 * Translates the web view's navigation and process events into inputs for the page recovery,
 * keeping no state between calls. load_input handles the end of a navigation and uses load_error
 * to sort the runtime's status into the recovery's broader kinds. process_input and
 * browser_process_ended read the same process event for different kinds, so at most one of them
 * responds to a given failure.
 */
#include "win32/recovery/load_events.h"

namespace tidewell::platform::win32 {
namespace {

// Several statuses may share one kind, as the four certificate ones do. A status without a case,
// such as a reset connection, becomes Other; load_input still puts its number in the failure's
// text.
recovery::LoadError load_error(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  using recovery::LoadError;
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE: return LoadError::NoNetwork;
    case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED: return LoadError::HostNotFound;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT: return LoadError::Refused;
    case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT: return LoadError::TimedOut;
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID: return LoadError::Certificate;
    default: return LoadError::Other;
  }
}

}  // namespace

std::optional<recovery::Input> load_input(ICoreWebView2NavigationCompletedEventArgs* args, const std::string& url) {
  BOOL success = FALSE;
  if (FAILED(args->get_IsSuccess(&success))) return std::nullopt;
  if (success != FALSE) return recovery::PageCommitted{url};
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  // A status that cannot be read is treated like a cancelled load: no input, so no recovery starts
  // on a guess.
  if (FAILED(args->get_WebErrorStatus(&status)) || status == COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED) {
    return std::nullopt;
  }
  // The text keeps the number that load_error folds away: a timeout, status 7, gives TimedOut with
  // "web error status 7".
  return recovery::LoadFailed{url, load_error(status), "web error status " + std::to_string(static_cast<int>(status))};
}

std::optional<recovery::Input> process_input(ICoreWebView2ProcessFailedEventArgs* args, const std::string& page_url) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return std::nullopt;
  // Only the renderer's end leaves the view to reload the page in. The browser process's end takes
  // the controller with it (browser_process_ended); the other processes' ends leave the page as it is.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return std::nullopt;
  return recovery::WebProcessEnded{recovery::ProcessEnd::Crashed, page_url};
}

bool browser_process_ended(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  // SUCCEEDED comes first, so a kind that could not be read counts as the browser process still
  // running.
  return SUCCEEDED(args->get_ProcessFailedKind(&kind)) &&
         kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
}

}  // namespace tidewell::platform::win32
