#include "config/app_context.h"

#include <brotli/decode.h>

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>

#include "config/identity.h"
#include "config/semver.h"

extern const unsigned char tidewell_asset_index_html[];
extern const std::size_t tidewell_asset_index_html_size;
extern const unsigned char tidewell_capability_hosted_pages[];
extern const std::size_t tidewell_capability_hosted_pages_size;

namespace tidewell::config {
namespace {

// The view borrows the array without copying it; the embedded arrays have static storage, so it
// stays valid for the whole run. The explicit size matters because compressed data may contain
// zero bytes.
std::string_view bytes(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The page command bridge uses no network address (it passes messages inside the web view), so
// connect-src needs nothing beyond 'self'.
std::string content_security_policy() {
  return "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; connect-src 'self'";
}

// The grant file names the service origin as "{service-origin}" so that it follows the origin the
// program is built for.
Result<AccessGrant> load_access_grant() {
  static constexpr std::string_view kOriginToken = "{service-origin}";
  try {
    const auto json =
        nlohmann::json::parse(bytes(tidewell_capability_hosted_pages, tidewell_capability_hosted_pages_size));
    AccessGrant grant;
    // at() throws on a missing key and get() on a wrong type; both reach the catch below and
    // become an Error, so a partly read grant is never returned.
    grant.identifier = json.at("identifier").get<std::string>();
    grant.windows = json.at("windows").get<std::vector<std::string>>();
    grant.permissions = json.at("permissions").get<std::vector<std::string>>();
    for (std::string url : json.at("remote").at("urls").get<std::vector<std::string>>()) {
      if (const size_t at = url.find(kOriginToken); at != std::string::npos) {
        url.replace(at, kOriginToken.size(), kServiceOrigin);
      }
      grant.remote_urls.push_back(std::move(url));
    }
    // A missing "local" counts as false, while a value that is not a boolean throws and is
    // reported as an invalid grant.
    if (json.value("local", false)) return Error{"the hosted-pages grant must not cover local pages"};
    return grant;
  } catch (const nlohmann::json::exception& e) {
    return Error{std::string("the hosted-pages access grant is invalid: ") + e.what()};
  }
}

}  // namespace

Result<ApplicationContext> build_application_context() {
  ApplicationContext context;
  context.config = ConfigRecord{
      .product_name = std::string(kProductName),
      .identifier = std::string(kIdentifier),
      .content_security_policy = content_security_policy(),
  };
  // The version names this build in the Windows resources and the packages; one that is not a
  // semantic version would sort wrongly against the next there.
  if (!parse_semantic_version(kVersion)) {
    return Error{"the version \"" + std::string(kVersion) + "\" is not a semantic version"};
  }

  auto grant = load_access_grant();
  if (!grant) return Error{grant.error()};
  context.access = std::move(grant).value();

  context.assets.push_back(EmbeddedAsset{
      .path = "/index.html",
      .mime_type = "text/html",
      .brotli_data = bytes(tidewell_asset_index_html, tidewell_asset_index_html_size),
  });
  return context;
}

Result<ExpandedAsset> expand_asset(const ApplicationContext& context, std::string_view path) {
  for (const EmbeddedAsset& asset : context.assets) {
    if (asset.path != path) continue;
    std::string out;
    BrotliDecoderState* raw = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (raw == nullptr) return Error{"out of memory"};
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(raw,
                                                                                         &BrotliDecoderDestroyInstance);
    size_t available_in = asset.brotli_data.size();
    auto next_in = reinterpret_cast<const uint8_t*>(asset.brotli_data.data());
    // Starting in this state makes the loop run at least once. The whole input is offered from the
    // first call, so a decoder that asks for more input has met truncated data; that also ends the
    // loop and is reported as corrupt.
    BrotliDecoderResult state = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      uint8_t chunk[4096];
      size_t available_out = sizeof chunk;
      uint8_t* next_out = chunk;
      state = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
      // What the decoder left unused in the chunk is subtracted: a page of 10000 bytes arrives as
      // 4096, 4096 and 1808.
      out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - available_out);
    }
    if (state != BROTLI_DECODER_RESULT_SUCCESS) return Error{"the embedded asset " + std::string(path) + " is corrupt"};
    return ExpandedAsset{std::move(out), asset.mime_type};
  }
  return Error{"no embedded asset at " + std::string(path)};
}

}  // namespace tidewell::config
