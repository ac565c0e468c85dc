#pragma once
// The WebView2 SDK's interfaces (its WebView2.h, fetched from NuGet by scripts/windows/build-deps)
// and the one shape of every handler this backend hands the web view: a COM object around a
// function, which is a noexcept barrier that logs what it caught and answers S_OK.

#include <windows.h>
// After windows.h, which they need.
#include <WebView2.h>
#include <objbase.h>

#include <functional>
#include <string>

#include "log/caught.h"
#include "win32/common/com_object.h"
#include "win32/common/com_ptr.h"
#include "win32/common/text.h"

namespace tidewell::platform::win32 {

namespace detail {

template <class Method>
struct InvokeOf;
template <class Interface, class... Params>
struct InvokeOf<HRESULT (STDMETHODCALLTYPE Interface::*)(Params...)> {
  template <class Base>
  class Handler final : public ComObject<Base> {
   public:
    using Function = std::function<HRESULT(Params...)>;
    Handler(const IID& iid, const char* what, Function function)
        : ComObject<Base>(iid), what_(what), function_(std::move(function)) {}

    // The runtime calls this from its message loop: nothing may be thrown through it, and an
    // error answer would only make the runtime give up on the event.
    HRESULT STDMETHODCALLTYPE Invoke(Params... params) noexcept override {
      try {
        return function_(params...);
      } catch (...) {
        log::log_caught(what_);
        return S_OK;
      }
    }

   private:
    const char* what_;
    Function function_;
  };
};

}  // namespace detail

// A handler of interface `Interface` (an ...EventHandler or ...CompletedHandler of the SDK) that
// calls `function` with the arguments of its Invoke. `what` (a static string) names it in the log
// line of anything it catches.
template <class Interface, class Function>
ComPtr<Interface> make_handler(const IID& iid, const char* what, Function function) {
  using Handler = typename detail::InvokeOf<decltype(&Interface::Invoke)>::template Handler<Interface>;
  return ComPtr<Interface>::adopt(new Handler(iid, what, std::move(function)));
}

// A string a getter of the SDK hands out, as UTF-8; empty when the call fails.
template <class Object, class Getter>
std::string read_string(Object* object, Getter getter) {
  CoTaskString text;
  if (FAILED((object->*getter)(text.out()))) return {};
  return to_utf8(text.get());
}

// "<what> (0x80070002)": an HRESULT in the log and in errors.
std::string hresult_text(std::string_view what, HRESULT result);

}  // namespace tidewell::platform::win32
