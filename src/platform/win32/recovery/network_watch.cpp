/*
 * Subscribes to the network list manager's connectivity events and calls a function when an event
 * reports a connected machine. NetworkWatch::start finds the connection point, registers a
 * ConnectivitySink there and returns a watch holding what is needed to unsubscribe. The sink and
 * the watch share one std::function, through which the watch's destructor silences the sink.
 */
#include "win32/recovery/network_watch.h"

#include <utility>

#include "log/caught.h"
#include "win32/common/com_object.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {
namespace {

// The flags are bits, and the "no traffic" ones are left out. IPv4 internet with IPv6 no-traffic
// is 0x40 | 0x02 = 0x42, which meets this mask in 0x40 and counts as connected; 0x01 | 0x02 meets
// it in nothing.
constexpr NLM_CONNECTIVITY kConnected = static_cast<NLM_CONNECTIVITY>(
    NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_LOCALNETWORK | NLM_CONNECTIVITY_IPV4_INTERNET |
    NLM_CONNECTIVITY_IPV6_SUBNET | NLM_CONNECTIVITY_IPV6_LOCALNETWORK | NLM_CONNECTIVITY_IPV6_INTERNET);

class ConnectivitySink final : public ComObject<INetworkListManagerEvents> {
 public:
  explicit ConnectivitySink(std::shared_ptr<std::function<void()>> available)
      : ComObject(IID_INetworkListManagerEvents), available_(std::move(available)) {}

  // No earlier state is remembered: a change from local network to internet calls the function
  // again, though the machine was connected before. Exceptions are caught here because the method
  // is noexcept and one escaping would end the process.
  HRESULT STDMETHODCALLTYPE ConnectivityChanged(NLM_CONNECTIVITY connectivity) noexcept override {
    try {
      if (connectivity_is_available(connectivity) && *available_) (*available_)();
    } catch (...) {
      log::log_caught("the network's return");
    }
    return S_OK;
  }

 private:
  // Shared with the watch, which empties it when it ends: the system may still hold the sink.
  std::shared_ptr<std::function<void()>> available_;
};

}  // namespace

bool connectivity_is_available(NLM_CONNECTIVITY connectivity) noexcept { return (connectivity & kConnected) != 0; }

Result<std::unique_ptr<NetworkWatch>> NetworkWatch::start(std::function<void()> available) {
  ComPtr<INetworkListManager> manager;
  HRESULT result = CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_INetworkListManager,
                                    reinterpret_cast<void**>(manager.out()));
  if (FAILED(result)) return Error{hresult_text("cannot reach the network list manager", result)};
  const auto container = manager.query<IConnectionPointContainer>(IID_IConnectionPointContainer);
  if (!container) return Error{"the network list manager has no events"};
  ComPtr<IConnectionPoint> point;
  result = container->FindConnectionPoint(IID_INetworkListManagerEvents, point.out());
  if (FAILED(result) || !point)
    return Error{hresult_text("the network list manager has no connectivity events", result)};
  // The function sits behind a shared_ptr so that the sink and the watch see the same object; with
  // separate copies, emptying the watch's would leave the sink's callable.
  auto reported = std::make_shared<std::function<void()>>(std::move(available));
  auto sink = ComPtr<INetworkListManagerEvents>::adopt(new ConnectivitySink(reported));
  DWORD cookie = 0;
  // Advise fills in the cookie, which is the only way to name this subscription to Unadvise later.
  // On failure there is nothing to undo, and the local pointers release the rest.
  result = point->Advise(sink.get(), &cookie);
  if (FAILED(result)) return Error{hresult_text("cannot follow the network's connectivity", result)};
  return std::unique_ptr<NetworkWatch>(
      new NetworkWatch(std::move(point), std::move(sink), std::move(reported), cookie));
}

NetworkWatch::NetworkWatch(ComPtr<IConnectionPoint> point, ComPtr<INetworkListManagerEvents> sink,
                           std::shared_ptr<std::function<void()>> available, DWORD cookie)
    : point_(std::move(point)), sink_(std::move(sink)), available_(std::move(available)), cookie_(cookie) {}

// The function is emptied before Unadvise, so a call that reaches the sink during or after it
// finds nothing to run.
NetworkWatch::~NetworkWatch() {
  *available_ = nullptr;
  point_->Unadvise(cookie_);
}

}  // namespace tidewell::platform::win32
