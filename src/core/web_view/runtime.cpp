/*
 * Builds the message box text for a web view that cannot start. The failure picks a body with the
 * product name worked into it, the system's own error is added last if there is one, and the
 * product name alone becomes the title.
 */
#include "web_view/runtime.h"

namespace tidewell::web_view {

MissingText missing_text(Missing missing, std::string_view product_name, std::string_view detail) {
  // An owned string, because the + chains below join it with literals and a string_view has no
  // such operator.
  const std::string product(product_name);
  std::string body;
  // There is no default branch, so a new enumerator without a case here would give an empty body.
  switch (missing) {
    case Missing::Loader:
      body = product + " cannot start: its file WebView2Loader.dll, which comes with " + product +
             " and belongs beside " + product + ".exe, could not be loaded.\n\nInstalling " + product +
             " again puts it back.";
      break;
    case Missing::Runtime:
      body = product + " cannot start: it needs the Microsoft Edge WebView2 Runtime, which is not installed." +
             "\n\nThe runtime comes from Microsoft: Windows 11 includes it, Windows Update installs it, and its "
             "installers are at " +
             std::string(kRuntimeDownloadUrl);
      break;
    case Missing::RuntimeFailed:
      body = product + " cannot start: the Microsoft Edge WebView2 Runtime is installed but did not start." +
             "\n\nStarting " + product + " again, or restarting Windows, usually mends it; if not, repairing the " +
             "runtime (Settings > Apps) or installing it again from " + std::string(kRuntimeDownloadUrl) + " does.";
      break;
    case Missing::ViewFailed:
      body = product + " could not make its web view: the Microsoft Edge WebView2 Runtime started but refused to " +
             "create it.\n\nStarting " + product + " again, or restarting Windows, usually mends it.";
      break;
  }
  // An empty detail adds nothing, which avoids a stray pair of brackets at the end.
  if (!detail.empty()) body.append("\n\n(").append(detail).append(")");
  return {product, body};
}

}  // namespace tidewell::web_view
