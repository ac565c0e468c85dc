#pragma once
// Drops onto the web view from other programs (and from the page itself): a drop that carries
// links reaches the engine only when the shell's drop handler lets it.

#include <webkit/webkit.h>

#include <functional>
#include <string>
#include <vector>

namespace tidewell::platform {

// Puts a drop target in front of the engine's own on `view`. It reads the links a drop offers
// while it is dragged over the view, asks `allow` with them when it is dropped, and on false ends
// the drop with no action before the engine sees it. A drop without links (files dragged onto a
// page's drop zone offer a URI list, so they are asked about too; text offers no links) goes to
// the engine unasked. Without a handler every drop with links is refused.
void attach_drop_guard(WebKitWebView* view, std::function<bool(const std::vector<std::string>& uris)> allow);

}  // namespace tidewell::platform
