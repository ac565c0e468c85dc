/*
 * Decides what becomes of the web view's requests to the service host and to the error page's
 * origin. add_resource_filters chooses which requests raise the event, and
 * on_web_resource_requested then serves the error page from memory, lets documents pass and puts
 * the rest to the settings' subresource check. A request left without a response goes on to load
 * as usual, so refusing one means setting a response, built by the function response_maker
 * returns.
 */
#include "win32/navigation/resource_requests.h"

#include <shlwapi.h>

#include <vector>

#include "config/identity.h"
#include "log/caught.h"

namespace tidewell::platform::win32 {
namespace {

// Whether the shell lets a request that is not a document's go. A handler that throws refuses it:
// nothing undecided reaches the network.
bool lets_go(const WindowSettings& settings, std::string_view url) {
  // With no check set, these requests all go through.
  if (!settings.subresource) return true;
  try {
    return settings.subresource(url);
  } catch (...) {
    log::log_caught("a request's check");
    return false;
  }
}

void answer(ICoreWebView2WebResourceRequestedEventArgs* args, const MakeResponse& make, int status,
            const std::wstring& reason, const std::wstring& headers, const std::string& body) {
  if (const ComPtr<ICoreWebView2WebResourceResponse> response = make(status, reason, headers, body)) {
    args->put_Response(response.get());
  }
}

}  // namespace

std::vector<std::wstring> resource_filters() {
  const std::wstring host = to_wide(config::kServiceHost);
  // The first pattern needs a slash right after the host, so a URL that names a port, such as one
  // with ":8443/x", matches only the second.
  return {L"https://" + host + L"/*", L"https://" + host + L":*", std::wstring(kErrorPageOrigin) + L"/*"};
}

void add_resource_filters(ICoreWebView2* view) {
  // The query gives null on a runtime without this interface. The newer call also covers requests
  // from shared and service workers; the older one is the fallback, tried for each filter on its
  // own, and skipped after a success so that no filter is added twice.
  const auto view22 = ComPtr<ICoreWebView2>(view).query<ICoreWebView2_22>(IID_ICoreWebView2_22);
  for (const std::wstring& filter : resource_filters()) {
    if (view22 && SUCCEEDED(view22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                      filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL))) {
      continue;
    }
    view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
}

MakeResponse response_maker(ComPtr<ICoreWebView2Environment> environment) {
  // The lambda holds its own reference to the environment, so it can outlive the caller's. It
  // returns null when the stream or the response cannot be made.
  return [environment](int status, const std::wstring& reason, const std::wstring& headers,
                       const std::string& body) -> ComPtr<ICoreWebView2WebResourceResponse> {
    // The stream holds a copy of the bytes.
    const auto content = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (!environment || !content ||
        FAILED(environment->CreateWebResourceResponse(content.get(), status, reason.c_str(), headers.c_str(),
                                                      response.out()))) {
      response.reset();
    }
    return response;
  };
}

HRESULT on_web_resource_requested(const WindowSettings& settings, const ErrorPageState& error_page,
                                  ICoreWebView2WebResourceRequestedEventArgs* args, const MakeResponse& make) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL;
  if (FAILED(args->get_Request(request.out())) || !request || FAILED(args->get_ResourceContext(&context))) {
    // Nothing to decide on: refused, as a request the shell was not asked about.
    answer(args, make, 403, L"Forbidden", L"", "");
    return S_OK;
  }
  CoTaskString uri;
  if (FAILED(request->get_Uri(uri.out()))) {
    answer(args, make, 403, L"Forbidden", L"", "");
    return S_OK;
  }
  const std::string url = to_utf8(uri.get());
  const bool document = context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  // This comes before the document check, so that nothing for this origin is left to the network.
  // Only a document load of exactly the current address gets the page; an image there, an outdated
  // address or any request while the address is empty gets 404.
  if (is_error_page_origin(url)) {
    if (document && !error_page.address.empty() && url == error_page.address) {
      answer(args, make, 200, L"OK", L"Content-Type: text/html; charset=utf-8\r\nCache-Control: no-store",
             error_page.html);
    } else {
      answer(args, make, 404, L"Not Found", L"", "");
    }
    return S_OK;
  }
  // A document's load was decided when its navigation started, and the shell's own load of the
  // claim is one.
  if (document) return S_OK;
  // An allowed request gets no response here, and the runtime fetches it itself.
  if (!lets_go(settings, url)) answer(args, make, 403, L"Forbidden", L"", "");
  return S_OK;
}

}  // namespace tidewell::platform::win32
