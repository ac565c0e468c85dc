#pragma once
// The owner of a COM interface pointer: one reference, released once, on every path out of the
// scope that holds it. Queries take the interface's IID explicitly, since MinGW-w64 does not attach
// the SDK's interface IDs to their types (no __uuidof).

#include <windows.h>
// After windows.h, which it needs; WIN32_LEAN_AND_MEAN leaves it out.
#include <objbase.h>

#include <utility>

namespace tidewell::platform::win32 {

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  // Takes a new reference of its own to `pointer`.
  explicit ComPtr(T* pointer) noexcept : pointer_(pointer) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr(const ComPtr& other) noexcept : ComPtr(other.pointer_) {}
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds (a new object's first one).
  static ComPtr adopt(T* pointer) noexcept {
    ComPtr owner;
    owner.pointer_ = pointer;
    return owner;
  }

  T* get() const noexcept { return pointer_; }
  T* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  // For functions that hand out a new reference through a pointer.
  T** out() noexcept {
    reset();
    return &pointer_;
  }

  void reset() noexcept {
    if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
  }

  // The same object's interface `U`, when it has one.
  template <class U>
  ComPtr<U> query(const IID& iid) const noexcept {
    ComPtr<U> result;
    if (pointer_ != nullptr) {
      void* raw = nullptr;
      if (SUCCEEDED(pointer_->QueryInterface(iid, &raw))) result = ComPtr<U>::adopt(static_cast<U*>(raw));
    }
    return result;
  }

 private:
  T* pointer_ = nullptr;
};

// A string the callee allocated with CoTaskMemAlloc (every LPWSTR the SDK's getters hand out).
class CoTaskString {
 public:
  CoTaskString() noexcept = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(text_); }

  LPWSTR* out() noexcept {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  const wchar_t* get() const noexcept { return text_ != nullptr ? text_ : L""; }

 private:
  LPWSTR text_ = nullptr;
};

}  // namespace tidewell::platform::win32
