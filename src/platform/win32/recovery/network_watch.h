#pragma once
// The system's word that the network is back: the network list manager's connectivity events,
// reported as a call of `available` whenever the machine is connected again (a local network or
// the internet, over IPv4 or IPv6). The page's recovery then tries again at once instead of waiting
// out its countdown, as on Linux with GIO's network monitor.

#include <windows.h>
// After windows.h, which it needs.
#include <netlistmgr.h>
#include <ocidl.h>

#include <functional>
#include <memory>

#include "util/result.h"
#include "win32/common/com_ptr.h"

namespace tidewell::platform::win32 {

// Whether `connectivity` is a connected machine: anything beyond "no traffic", which is what the
// list manager says of an adapter that has no address yet.
bool connectivity_is_available(NLM_CONNECTIVITY connectivity) noexcept;

class NetworkWatch {
 public:
  // On a thread that has COM (the UI thread): the events arrive on it.
  static Result<std::unique_ptr<NetworkWatch>> start(std::function<void()> available);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // The sink the list manager calls; a test calls it as the system would.
  INetworkListManagerEvents* sink() const noexcept { return sink_.get(); }

 private:
  NetworkWatch(ComPtr<IConnectionPoint> point, ComPtr<INetworkListManagerEvents> sink,
               std::shared_ptr<std::function<void()>> available, DWORD cookie);
  ComPtr<IConnectionPoint> point_;
  ComPtr<INetworkListManagerEvents> sink_;
  std::shared_ptr<std::function<void()>> available_;
  DWORD cookie_;
};

}  // namespace tidewell::platform::win32
