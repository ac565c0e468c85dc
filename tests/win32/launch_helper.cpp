// A later launch of the shell, as the system starts one: constructs the deep-link service (which
// reads this process's command line) with the identifier that TIDEWELL_TEST_IDENTIFIER names,
// claims or hands over, and exits with 10 + the outcome (10 First, 11 HandedOver, 12 Refused,
// 13 Alone).
#include <windows.h>

#include <cstdio>

#include "platform/deep_links/deep_link_service.h"

int main() {
  wchar_t identifier[256];
  const DWORD length = GetEnvironmentVariableW(L"TIDEWELL_TEST_IDENTIFIER", identifier, 256);
  if (length == 0 || length >= 256) return 2;
  std::string narrow;
  for (DWORD i = 0; i < length; ++i) narrow += static_cast<char>(identifier[i]);  // ASCII by construction
  tidewell::platform::DeepLinkService service({"tidewell"}, narrow);
  const auto launch = service.claim_or_hand_over();
  if (launch == tidewell::platform::DeepLinkService::Launch::Alone ||
      launch == tidewell::platform::DeepLinkService::Launch::Refused) {
    std::fprintf(stderr, "alone: %s\n", service.claim_error().c_str());
  }
  return 10 + static_cast<int>(launch);
}
