// The network's return as the page's recovery hears it: which connectivity counts as connected,
// and the list manager's events reaching the watch through its real connection point.

#include "win32/recovery/network_watch.h"

#include <gtest/gtest.h>

namespace tidewell::platform::win32 {
namespace {

TEST(NetworkWatch, ConnectedIsAnyAddressBeyondNoTraffic) {
  const struct {
    const char* name;
    int connectivity;
    bool available;
  } cases[] = {
      {"disconnected", NLM_CONNECTIVITY_DISCONNECTED, false},
      {"an adapter without an address", NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_NOTRAFFIC, false},
      {"a subnet only", NLM_CONNECTIVITY_IPV4_SUBNET, true},
      {"the local network", NLM_CONNECTIVITY_IPV4_NOTRAFFIC | NLM_CONNECTIVITY_IPV6_LOCALNETWORK, true},
      {"the internet over IPv4", NLM_CONNECTIVITY_IPV4_INTERNET, true},
      {"the internet over IPv6", NLM_CONNECTIVITY_IPV6_INTERNET, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(connectivity_is_available(static_cast<NLM_CONNECTIVITY>(c.connectivity)), c.available) << c.name;
  }
}

TEST(NetworkWatch, FollowsTheListManagersConnectivityUntilItEnds) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  {
    int reported = 0;
    auto watch = NetworkWatch::start([&reported] { ++reported; });
    ASSERT_TRUE(watch) << watch.error();
    // The system's calls, as its connection point makes them: only a connected machine counts.
    INetworkListManagerEvents* sink = watch.value()->sink();
    sink->AddRef();
    EXPECT_EQ(sink->ConnectivityChanged(NLM_CONNECTIVITY_IPV4_NOTRAFFIC), S_OK);
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(sink->ConnectivityChanged(NLM_CONNECTIVITY_IPV4_INTERNET), S_OK);
    EXPECT_EQ(reported, 1);
    // The watch leaves the connection point when it goes; a call the system makes after that
    // reaches a sink that outlives the watch and reports nothing.
    watch.value().reset();
    EXPECT_EQ(sink->ConnectivityChanged(NLM_CONNECTIVITY_IPV4_INTERNET), S_OK);
    EXPECT_EQ(reported, 1);
    sink->Release();
  }
  CoUninitialize();
}

}  // namespace
}  // namespace tidewell::platform::win32
