/*
 * Switches off browser features on one view's settings, reaching the later switches through newer
 * interfaces of the same object.
 */
#include "win32/web_view/view_settings.h"

namespace tidewell::platform::win32 {

void turn_off_browser_features(ICoreWebView2Settings* settings) {
  settings->put_AreHostObjectsAllowed(FALSE);
  settings->put_IsBuiltInErrorPageEnabled(FALSE);
  const ComPtr<ICoreWebView2Settings> owner(settings);
  // The query gives null on a runtime without the interface, whose switches are then skipped.
  if (const auto settings3 = owner.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  if (const auto settings4 = owner.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
    settings4->put_IsGeneralAutofillEnabled(FALSE);
    settings4->put_IsPasswordAutosaveEnabled(FALSE);
  }
}

}  // namespace tidewell::platform::win32
