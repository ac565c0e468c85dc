#pragma once
// COM for the length of one call, on a thread that may or may not have it: the shell's own objects
// (folder windows, shell extensions) need an apartment on the calling thread. A thread that has
// one keeps it as it is (the UI thread has its single-threaded apartment for the web view); one
// that had none has it for this call.

#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>

namespace tidewell::platform::win32 {

class ComForThisCall {
 public:
  ComForThisCall() noexcept : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComForThisCall() {
    // S_FALSE (already initialised the same way) is counted too and needs its uninitialise;
    // RPC_E_CHANGED_MODE (the thread is multithreaded) is not.
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComForThisCall(const ComForThisCall&) = delete;
  ComForThisCall& operator=(const ComForThisCall&) = delete;

 private:
  HRESULT result_;
};

}  // namespace tidewell::platform::win32
