#pragma once
// The application context: the data compiled into the program that the shell reads at run time
// (configuration record, access policy, embedded placeholder page), built once per process before
// the event loop starts. The version and package texts are compiled into what reads them (the
// Windows resources, the packages), not carried here.

#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace tidewell::config {

// The one grant of the access policy: which windows and which remote pages may invoke which
// page commands.
struct AccessGrant {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> remote_urls;  // URL patterns, "<origin>/*"
  std::vector<std::string> permissions;
};

struct EmbeddedAsset {
  std::string_view path;  // "/index.html"
  std::string_view mime_type;
  std::string_view brotli_data;  // compressed bytes compiled into the program
};

struct ConfigRecord {
  std::string product_name;
  std::string identifier;
  std::string content_security_policy;
};

struct ApplicationContext {
  ConfigRecord config;
  AccessGrant access;
  std::vector<EmbeddedAsset> assets;
};

// The custom scheme under which the platform serves the embedded assets.
inline constexpr std::string_view kAssetScheme = "tidewell-asset";

Result<ApplicationContext> build_application_context();

struct ExpandedAsset {
  std::string body;
  std::string_view mime_type;
};

// The asset at `path` ("/index.html"), expanded; an error when there is none or it does not expand.
Result<ExpandedAsset> expand_asset(const ApplicationContext& context, std::string_view path);

}  // namespace tidewell::config
