#pragma once
// The one shape of the COM objects this backend hands the system (event handlers, sinks): the
// interface `Interface` and IUnknown answered, references counted atomically (the system may call
// from its own threads), and the object deleted with its last reference.

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

#include <atomic>
#include <initializer_list>

namespace tidewell::platform::win32 {

template <class Interface>
class ComObject : public Interface {
 public:
  // `iid` is `Interface`'s own (MinGW-w64 attaches no IID to the type); `agile`: the object also
  // answers IAgileObject, so the system calls it on whatever thread it raises an event on instead
  // of marshalling the call to the apartment it was made in.
  explicit ComObject(const IID& iid, bool agile = false) : iid_(iid), agile_(agile) {}
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, iid_) || IsEqualIID(iid, IID_IUnknown) || (agile_ && IsEqualIID(iid, IID_IAgileObject))) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  const IID& iid_;
  const bool agile_;
  std::atomic<ULONG> references_{1};
};

}  // namespace tidewell::platform::win32
