#pragma once
// User data that a GLib callback or object owns: the one place where ownership crosses into C.
// Everything else hands over and takes back std::unique_ptr.

#include <glib-object.h>

#include <memory>

namespace tidewell::platform {

// The destroy notify for user data of type T.
template <class T>
void delete_user_data(gpointer data) noexcept {
  delete static_cast<T*>(data);  // NOLINT(cppcoreguidelines-owning-memory): GLib hands back what give_user_data gave
}

// Gives `owned` to a C callback that hands it back once, as its user data (see take_user_data), or
// to a destroy notify (delete_user_data<T>).
template <class T>
gpointer give_user_data(std::unique_ptr<T> owned) noexcept {
  return owned.release();
}

// Takes back user data given with give_user_data, in the one callback that receives it.
template <class T>
std::unique_ptr<T> take_user_data(gpointer data) noexcept {
  return std::unique_ptr<T>(static_cast<T*>(data));
}

// Hands `owned` to `object` under `key`: freed with the object, or when the key is set again.
// Answers the pointer, valid as long as the object holds it.
template <class T>
T* attach_owned(GObject* object, const char* key, std::unique_ptr<T> owned) {
  T* raw = owned.get();
  g_object_set_data_full(object, key, give_user_data(std::move(owned)), &delete_user_data<T>);
  return raw;
}

}  // namespace tidewell::platform
