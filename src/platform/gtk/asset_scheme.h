#pragma once
#include <webkit/webkit.h>

#include "config/app_context.h"

namespace tidewell::platform {

// Serves the embedded assets under tidewell-asset://localhost/<path> with the content security
// policy. `context` must outlive the web context (both live for the whole process).
void register_asset_scheme(WebKitWebContext* web_context, const config::ApplicationContext& context);

}  // namespace tidewell::platform
