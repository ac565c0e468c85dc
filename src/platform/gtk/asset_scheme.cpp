/*
 * Answers the web view's requests for the asset scheme from the assets in the application context.
 * Registration gives WebKit a callback with the context as its data; the callback looks the
 * requested path up there and finishes the request with the asset's bytes, content type and
 * security policy, or with an error. Nothing is kept between requests.
 */
#include "gtk/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>

#include "gtk/common/gobject_ptr.h"
#include "log/caught.h"

namespace tidewell::platform {
namespace {

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) noexcept {
  // The request only borrows the error, so it is freed here on return.
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, text));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void respond(WebKitURISchemeRequest* request, const config::ApplicationContext* context,
             const config::ExpandedAsset& asset) {
  const std::string& body = asset.body;
  // The embedded text assets are UTF-8; saying so keeps WebKit from guessing.
  std::string content_type(asset.mime_type);
  // "text/html" becomes "text/html; charset=utf-8", while "image/png" stays as it is.
  if (content_type.starts_with("text/")) content_type += "; charset=utf-8";
  const auto size = static_cast<gint64>(body.size());
  // Copies the body: WebKit may read the stream after this function has returned and the expanded
  // asset is gone.
  const BytesPtr bytes(g_bytes_new(body.data(), body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", context->config.content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) noexcept {
  try {
    const auto* context = static_cast<const config::ApplicationContext*>(data);
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A null or empty path and a bare "/" all lead to the index page.
    const std::string path = raw_path != nullptr && *raw_path != '\0' ? raw_path : "/index.html";
    auto expanded = config::expand_asset(*context, path == "/" ? "/index.html" : path);
    if (!expanded) {
      finish_with_error(request, G_IO_ERROR_NOT_FOUND, expanded.error().c_str());
      // Returning here keeps the request from being finished a second time by respond.
      return;
    }
    respond(request, context, expanded.value());
  } catch (...) {
    // Every request must be finished once, or the page waits for it for ever.
    log::log_caught("asset request");
    finish_with_error(request, G_IO_ERROR_FAILED, "the asset cannot be served");
  }
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const config::ApplicationContext& context) {
  // The cast only fits the context through the untyped data pointer; serve_asset reads it as const
  // again. With no destroy function, WebKit never frees it.
  webkit_web_context_register_uri_scheme(web_context, std::string(config::kAssetScheme).c_str(), &serve_asset,
                                         const_cast<config::ApplicationContext*>(&context), nullptr);
}

}  // namespace tidewell::platform
