#pragma once
// The web view's DownloadStarting mapped onto the window's download handler: the shell's handler
// decides the destination or cancels, and later hears how the download ended.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/window_settings.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// Queues a job for the UI thread; false when it cannot be queued (the loop has ended).
using PostJob = std::function<bool(std::function<void()> job)>;

// Takes the event's deferral and asks the shell's handler in a job of its own, outside the
// runtime's event: the handler creates the download's placeholder file, and may ask the window
// for more. The runtime's own download UI is turned off (Handled). The deferral is completed on
// every path, also when the job never runs. `id` is this download's number in the window.
HRESULT on_download_starting(const WindowSettings& settings, std::uint64_t id, const std::string& page_url,
                             ICoreWebView2DownloadStartingEventArgs* args, const PostJob& post);

}  // namespace tidewell::platform::win32
