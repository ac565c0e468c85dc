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

// Hands a GError out-parameter to a C call and gives what it set to `owner` when the call's full
// expression ends: `auto file = adopt(g_file_read(..., out(error)));`, then `error` holds the
// GError, if any. Reusing `owner` for a second call frees the first error.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& owner) noexcept : owner_(owner) {}
  ~GErrorOut() { owner_.reset(raw_); }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  operator GError**() noexcept { return &raw_; }  // NOLINT(google-explicit-constructor): an out-parameter

 private:
  GErrorPtr& owner_;
  GError* raw_ = nullptr;
};
inline GErrorOut out(GErrorPtr& owner) noexcept { return GErrorOut(owner); }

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

struct GVariantIterFree {
  void operator()(GVariantIter* iter) const noexcept {
    if (iter != nullptr) g_variant_iter_free(iter);
  }
};
using VariantIterPtr = std::unique_ptr<GVariantIter, GVariantIterFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const noexcept {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using BytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GUriUnref {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, GUriUnref>;

struct GStrvFree {
  void operator()(gchar** strv) const noexcept { g_strfreev(strv); }
};
using StrvPtr = std::unique_ptr<gchar*, GStrvFree>;

inline std::string error_text(const GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

}  // namespace tidewell::platform
