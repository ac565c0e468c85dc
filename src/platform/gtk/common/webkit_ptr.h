#pragma once
// Owning pointers for WebKit's boxed types, beside the GLib owners in gobject_ptr.h.

#include <webkit/webkit.h>

#include <memory>

namespace tidewell::platform {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept {
    if (script != nullptr) webkit_user_script_unref(script);
  }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

struct UserContentFilterUnref {
  void operator()(WebKitUserContentFilter* filter) const noexcept {
    if (filter != nullptr) webkit_user_content_filter_unref(filter);
  }
};
using UserContentFilterPtr = std::unique_ptr<WebKitUserContentFilter, UserContentFilterUnref>;

}  // namespace tidewell::platform
