#pragma once
// What the user is told when the shell cannot start its web view on Windows: which part is
// missing and where it comes from. The web view runtime is a part of the system there (Microsoft's
// Edge WebView2 Runtime), not of the shell, so a clean install of the shell can still lack it.

#include <string>
#include <string_view>

namespace tidewell::web_view {

// Where Microsoft offers the runtime's installers.
inline constexpr std::string_view kRuntimeDownloadUrl = "https://developer.microsoft.com/microsoft-edge/webview2/";

enum class Missing {
  // The loader DLL that ships beside the executable could not be loaded: the shell's own
  // installation is incomplete.
  Loader,
  // The loader found no runtime it can use.
  Runtime,
  // A runtime is installed but did not start (its environment could not be made).
  RuntimeFailed,
  // The runtime started but could not make the window's web view (its controller).
  ViewFailed,
};

struct MissingText {
  std::string title;
  std::string body;
};

// The message box's title and text: what failed, and what may mend it. `detail`: the system's own error, shown last as
// it stands.
MissingText missing_text(Missing missing, std::string_view product_name, std::string_view detail);

}  // namespace tidewell::web_view
