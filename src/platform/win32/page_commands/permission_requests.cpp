#include "win32/page_commands/permission_requests.h"

namespace tidewell::platform::win32 {

HRESULT on_permission_requested(ICoreWebView2PermissionRequestedEventArgs* args) {
  // The answer first: whatever fails after it, the request stays refused.
  args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
  const ComPtr<ICoreWebView2PermissionRequestedEventArgs> request(args);
  if (const auto args3 =
          request.query<ICoreWebView2PermissionRequestedEventArgs3>(IID_ICoreWebView2PermissionRequestedEventArgs3)) {
    // A refusal kept in the profile would outlive a later change of these rules.
    args3->put_SavesInProfile(FALSE);
  }
  if (const auto args2 =
          request.query<ICoreWebView2PermissionRequestedEventArgs2>(IID_ICoreWebView2PermissionRequestedEventArgs2)) {
    args2->put_Handled(TRUE);
  }
  return S_OK;
}

}  // namespace tidewell::platform::win32
