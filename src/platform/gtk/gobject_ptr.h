#pragma once
// Owning pointers for GLib and GObject resources, so no path that returns early can leak or
// double-free them.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace tidewell::platform {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) noexcept {
  return GObjectPtr<T>(object);
}

struct GErrorFree {
  void operator()(GError* error) const noexcept {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GVariantUnref {
  void operator()(GVariant* variant) const noexcept {
    if (variant != nullptr) g_variant_unref(variant);
  }
};
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

inline std::string error_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace tidewell::platform
