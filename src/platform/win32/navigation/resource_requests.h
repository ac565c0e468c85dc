#pragma once
// The web view's WebResourceRequested: every request for the service host passes here before it
// leaves the view, whatever its kind (a document, a fetch, an image, a script, a beacon, a web
// socket ...) and from whichever frame or worker, and so does the shell's error page, which is
// answered here and never from the network.

#include <functional>
#include <string>
#include <vector>

#include "platform/window_settings.h"
#include "win32/navigation/web_view_navigation.h"
#include "win32/web_view/webview2.h"

namespace tidewell::platform::win32 {

// A response of the runtime's own (CreateWebResourceResponse): `status` with `reason`, `headers` in
// HTTP's "Name: value" lines, and `body`; none when the runtime cannot make one.
using MakeResponse = std::function<ComPtr<ICoreWebView2WebResourceResponse>(
    int status, const std::wstring& reason, const std::wstring& headers, const std::string& body)>;

// The addresses the window registers the event for (with every resource context): the service
// host at its default port and at any other, and the error page's origin. Requests for other
// hosts are never held up by it.
std::vector<std::wstring> resource_filters();

// Registers resource_filters() on `view` for every resource context and, where the runtime can
// tell them apart, every source (the documents' frames, and the service and shared workers, whose
// requests the older registration leaves out).
void add_resource_filters(ICoreWebView2* view);

// Responses made by `environment`, their bodies in memory streams.
MakeResponse response_maker(ComPtr<ICoreWebView2Environment> environment);

// WebResourceRequested. A document is the navigation starts' to decide and goes on untouched, but
// for the error page's origin: its one document at the error page's current address is answered
// with the error page, anything else there with 404. Any other request is asked of
// `settings.subresource`; a refusal, or a handler that throws, answers it with 403, so it never
// reaches the network.
HRESULT on_web_resource_requested(const WindowSettings& settings, const ErrorPageState& error_page,
                                  ICoreWebView2WebResourceRequestedEventArgs* args, const MakeResponse& make);

}  // namespace tidewell::platform::win32
