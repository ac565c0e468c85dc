#pragma once
// What every object of the stand-in WebView2 runtime shares: COM's reference counting and
// interface answers, and the record of the calls the program makes.

#include <windows.h>
// After windows.h, which it needs.
#include <WebView2.h>
#include <objbase.h>

#include <atomic>
#include <initializer_list>
#include <string>
#include <vector>

namespace standin {

// Appends one line to the record the test reads (the file TIDEWELL_STANDIN_RECORD names).
void record(const std::string& line);

inline HRESULT not_implemented(const char* method) {
  record(std::string("not implemented ") + method);
  return E_NOTIMPL;
}

// `Interface` and every interface it extends answered (`iids`, its own first), references counted,
// deleted with the last one.
template <class Interface>
class Unknown : public Interface {
 public:
  explicit Unknown(std::initializer_list<const IID*> iids) : iids_(iids) {}
  Unknown(const Unknown&) = delete;
  Unknown& operator=(const Unknown&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID* candidate : iids_) known = known || IsEqualIID(iid, *candidate);
    if (!known) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Unknown() = default;

 private:
  std::vector<const IID*> iids_;
  std::atomic<ULONG> references_{1};
};

}  // namespace standin
