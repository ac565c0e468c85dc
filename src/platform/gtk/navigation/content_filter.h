#pragma once
// The compiled content rules in front of every top-level load, kept between starts.

#include <webkit/webkit.h>

#include <functional>
#include <string_view>

#include "util/result.h"

namespace tidewell::platform {

// Adds the top-level content rules for `host` to `content` and then calls `done` on the UI thread
// with the outcome; the caller starts its first load only from `done`, so not even the start page
// loads unguarded. Compiling the rules costs the engine more than reading them back, so the compiled
// form is kept in the session's cache folder under a name made from the rule text: a start with the
// same rules reads it, and a program whose rules changed never uses a stale compilation. Nothing
// here waits: the window is built and shown while the rules are read or compiled.
void add_top_level_filter(WebKitUserContentManager* content, WebKitNetworkSession* session, std::string_view host,
                          std::function<void(Status)> done);

}  // namespace tidewell::platform
