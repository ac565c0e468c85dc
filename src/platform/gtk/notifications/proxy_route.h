#pragma once
// The route the stream takes to the service through the desktop's proxy settings.

#include <string>

#include "util/result.h"

namespace tidewell::platform {

// The route to `url` as the desktop's proxy settings give it (GIO's resolver reads the desktop's
// settings and, where the desktop has none, the proxy environment variables), so the stream takes
// the same route as the web view. A proxy's address may carry credentials: it is never logged.
struct ProxyRoute {
  bool direct = true;
  std::string proxy;     // curl's form of the proxy address when not direct
  std::string password;  // taken out of error texts, should curl ever quote the address
};

Result<ProxyRoute> resolve_proxy(const std::string& url);

// An error text with the proxy's password, if curl quoted it, masked.
std::string without_password(std::string text, const std::string& password);

}  // namespace tidewell::platform
