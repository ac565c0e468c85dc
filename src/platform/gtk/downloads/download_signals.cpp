#include "gtk/downloads/download_signals.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "downloads/download_end.h"
#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

using DownloadHandler = std::function<bool(DownloadEvent&)>;

constexpr const char* kViewDownloadsKey = "tidewell-view-downloads";
constexpr const char* kDownloadStateKey = "tidewell-download-state";

// What a web view keeps for its downloads; owned by the view. Used on the UI thread only.
struct ViewDownloads {
  // Shared with each download: a download may outlive the window that started it.
  std::shared_ptr<DownloadHandler> handler;
  std::uint64_t next_id = 1;
};

// One download's progress through its signals; owned by the WebKitDownload.
struct DownloadState {
  std::shared_ptr<DownloadHandler> handler;
  std::uint64_t id = 0;
  // Read once, so that both events of a download carry the same text whatever WebKit does to
  // the request in between.
  std::string url;
  // The top-level page when WebKit announced the download, before anything it does later.
  std::string page_url;
  bool cancelled = false;  // by the handler, which then expects no finish
  bool reported = false;
  std::string error;  // set once the download failed
};

std::string request_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

bool call(DownloadHandler& handler, DownloadEvent& event) noexcept {
  try {
    return handler(event);
  } catch (...) {
    log::log_caught("download event");
    return false;  // a handler that throws chose no destination
  }
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer data) noexcept {
  auto* state = static_cast<DownloadState*>(data);
  // What WebKit would do by itself: the suggested name in the Downloads folder. Joined by hand,
  // because g_build_filename drops an empty name and would propose the folder itself.
  std::string proposed = suggested_name != nullptr ? suggested_name : "";
  if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); folder != nullptr) {
    proposed = std::string(folder) + "/" + proposed;
  }
  DownloadEvent event = DownloadStarted{state->id, state->url, state->page_url, std::move(proposed)};
  if (!call(*state->handler, event)) {
    state->cancelled = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  // The destination is the handler's own placeholder, created for this download. WebKit must be
  // allowed to replace it: without overwrite it fails on any existing destination, and then it
  // deletes that file.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, std::get<DownloadStarted>(event).destination.c_str());
  return TRUE;
}

// WebKit (2.50 with libsoup 3) reports a download whose server closed the connection cleanly
// part-way through the body as finished, with no "failed": a truncated file would be opened as a
// whole one (see download_incomplete). Remove once WebKit fails such a download itself (the "cut
// off mid-body" end-to-end test closes cleanly). Returns why the download did not complete, or
// nothing when it did.
std::string short_by(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response == nullptr) return "";
  const char* encoding = nullptr;
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response); headers != nullptr) {
    encoding = soup_message_headers_get_one(headers, "Content-Encoding");
  }
  return downloads::download_incomplete(webkit_uri_response_get_content_length(response),
                                        webkit_download_get_received_data_length(download),
                                        encoding != nullptr ? encoding : "")
      .value_or("");
}

void on_failed(WebKitDownload*, GError* error, gpointer data) noexcept {
  auto* state = static_cast<DownloadState*>(data);
  try {
    state->error = error != nullptr && error->message != nullptr && *error->message != '\0' ? error->message
                                                                                            : "the download failed";
  } catch (...) {
    log::log_caught("cannot record why a download failed");
    state->error = "?";  // std::string's small buffer: no allocation
  }
}

// WebKit emits "finished" after "failed" too; the handler hears of each download's end once.
void on_finished(WebKitDownload* download, gpointer data) noexcept {
  auto* state = static_cast<DownloadState*>(data);
  if (state->reported || state->cancelled) return;
  state->reported = true;
  try {
    std::string error = state->error.empty() ? short_by(download) : state->error;
    DownloadFinished finished{state->id, state->url, std::nullopt, error.empty(), std::move(error)};
    if (const char* destination = webkit_download_get_destination(download); destination != nullptr) {
      finished.path = destination;
    }
    DownloadEvent event = std::move(finished);
    call(*state->handler, event);
  } catch (...) {
    log::log_caught("cannot report the end of a download");
  }
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer) noexcept {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* downloads =
      view != nullptr ? static_cast<ViewDownloads*>(g_object_get_data(G_OBJECT(view), kViewDownloadsKey)) : nullptr;
  if (downloads == nullptr) {
    // Left alone, WebKit would save it in the Downloads folder by its own rules.
    webkit_download_cancel(download);
    return;
  }
  const char* page = webkit_web_view_get_uri(view);
  DownloadState* state = nullptr;
  try {
    state = attach_owned(
        G_OBJECT(download), kDownloadStateKey,
        std::make_unique<DownloadState>(DownloadState{downloads->handler, downloads->next_id++, request_url(download),
                                                      page != nullptr ? page : "", false, false, ""}));
  } catch (...) {
    log::log_caught("cannot follow a download; cancelled it");
    webkit_download_cancel(download);
    return;
  }
  // The handlers go with the download: GObject disconnects them before it frees the state.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), state);
}

// WebKit by itself turns an attachment into a download but drops a response it cannot show (an
// archive or an installer served inline): the click would do nothing at all. Such a response is
// downloaded instead, as browsers do. Everything else keeps WebKit's own decision.
gboolean on_decide_response(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer) noexcept {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace

void attach_download_handler(GtkWidget* view, std::function<bool(DownloadEvent&)> handler) {
  if (!handler) return;
  attach_owned(G_OBJECT(view), kViewDownloadsKey,
               std::make_unique<ViewDownloads>(ViewDownloads{std::make_shared<DownloadHandler>(std::move(handler))}));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_response), nullptr);
}

void route_downloads(WebKitNetworkSession* session) {
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace tidewell::platform
