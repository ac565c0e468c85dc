#pragma once
// The event handlers a window adds to its web view, each removed again when the registrations go:
// a feature folder's handlers live exactly as long as the window that holds its registrations.

#include <functional>
#include <utility>
#include <vector>

#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

class EventRegistrations {
 public:
  EventRegistrations() = default;
  EventRegistrations(const EventRegistrations&) = delete;
  EventRegistrations& operator=(const EventRegistrations&) = delete;
  ~EventRegistrations() { clear(); }

  // Adds `handler` to `source` with its add_ method and keeps its token for the remove_ method.
  // False when the source refused it.
  template <class Source, class Handler>
  bool add(const ComPtr<Source>& source, HRESULT (STDMETHODCALLTYPE Source::*add)(Handler*, EventRegistrationToken*),
           HRESULT (STDMETHODCALLTYPE Source::*remove)(EventRegistrationToken), const ComPtr<Handler>& handler) {
    EventRegistrationToken token{};
    if (!source || FAILED((source.get()->*add)(handler.get(), &token))) return false;
    removers_.emplace_back([source, remove, token] { (source.get()->*remove)(token); });
    return true;
  }

  void clear() noexcept {
    // Latest first, as a destructor would.
    while (!removers_.empty()) {
      auto remover = std::move(removers_.back());
      removers_.pop_back();
      remover();
    }
  }

 private:
  std::vector<std::function<void()>> removers_;
};

}  // namespace tidewell::platform::win32
