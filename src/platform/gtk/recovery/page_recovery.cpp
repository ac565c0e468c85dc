#include "gtk/recovery/page_recovery.h"

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "gtk/common/gobject_ptr.h"
#include "gtk/common/idle_job.h"
#include "gtk/common/user_data.h"
#include "log/caught.h"
#include "log/log.h"
#include "recovery/error_page.h"

namespace tidewell::platform {
namespace {

constexpr const char* kWatchKey = "tidewell-page-recovery";

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer view) noexcept;
void on_window_active(GObject* window, GParamSpec*, gpointer view) noexcept;

// The countdown's text is set in a script world of the shell's own: the error page runs no script,
// and a page of the service never has the element (the script leaves any other page alone).
constexpr const char* kCountdownWorld = "tidewell-error-page";

// The replacing load's start follows the replaced one's cancellation at once, in the same burst of
// messages from the web process; half a second leaves room for a busy machine.
constexpr guint kReplacementGraceMs = 500;

// Owned by the web view (object data) and freed with it; its timer goes with it.
class Watch final : public PageControl {
 public:
  Watch(WebKitWebView* view, decltype(WindowSettings::page_recovery) handler)
      : view_(view), handler_(std::move(handler)) {}
  ~Watch() {
    remove_retry_sources();
    stop_watching();
    drop_cancellation();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  bool report(const recovery::Input& event) { return handler_(event, *this); }

  void show_error_page(const std::string& html) override {
    // The address is the page's own, not the failed URL's: the web view then reports it as the
    // page's URI, and nothing that decides by the page's address takes it for a service page.
    const std::string address(recovery::kErrorPageAddress);
    webkit_web_view_load_alternate_html(view_, html.c_str(), address.c_str(), address.c_str());
  }

  void load(const std::string& url) override {
    // Never from inside the web view's own signal emission (a process that has just ended, a
    // load that is failing): the job holds the view until it has run.
    std::shared_ptr<WebKitWebView> view(WEBKIT_WEB_VIEW(g_object_ref(view_)), GObjectUnref{});
    post_idle_job("tidewell page retry load", [view, url] { webkit_web_view_load_uri(view.get(), url.c_str()); });
  }

  // Millisecond timers, not whole-second ones: GLib fires those at a phase of its own within the
  // second, so the try and the countdown's steps drifted apart and "1 s" could show for a tenth of
  // a second before the try.
  void retry_after(std::chrono::seconds delay) override {
    remove_retry_sources();
    retry_source_ =
        g_timeout_add(static_cast<guint>(std::chrono::milliseconds(delay).count()), &Watch::on_retry_due, this);
    g_source_set_name_by_id(retry_source_, "tidewell page retry");
    due_ = std::chrono::steady_clock::now() + delay;
    show_countdown();
    schedule_tick();
  }

  void cancel_retry() override {
    const bool counting_down = tick_source_ != 0;
    remove_retry_sources();
    // A try that comes before the countdown is up (the window was focused, the network came back,
    // the user asked) is being made now: until its outcome replaces the page, the page says so
    // rather than a countdown that no longer runs.
    if (counting_down) {
      due_ = std::chrono::steady_clock::now();
      show_countdown();
    }
  }

  void remove_retry_sources() {
    if (retry_source_ != 0) g_source_remove(retry_source_);
    retry_source_ = 0;
    if (tick_source_ != 0) g_source_remove(tick_source_);
    tick_source_ = 0;
  }

  void watch_response(std::chrono::seconds timeout) override {
    stop_watching();
    response_source_ = g_timeout_add_seconds(static_cast<guint>(timeout.count()), &Watch::on_response_overdue, this);
    g_source_set_name_by_id(response_source_, "tidewell page response timer");
  }

  void stop_watching() override {
    if (response_source_ != 0) g_source_remove(response_source_);
    response_source_ = 0;
  }

  void stop_load() override { webkit_web_view_stop_loading(view_); }

  // The web view reports a load that a newer one replaced as cancelled, before the newer one
  // starts; a cancellation that no new load follows within a moment is a load that ended without
  // its page, and is reported as such.
  void report_cancellation_unless_replaced(std::string url, std::string error_text) {
    drop_cancellation();
    cancelled_url_ = std::move(url);
    cancelled_error_ = std::move(error_text);
    cancellation_source_ = g_timeout_add(kReplacementGraceMs, &Watch::on_cancellation_due, this);
    g_source_set_name_by_id(cancellation_source_, "tidewell page cancelled load");
  }

  void drop_cancellation() {
    if (cancellation_source_ != 0) g_source_remove(cancellation_source_);
    cancellation_source_ = 0;
  }

  // The network monitor is first asked for when a load fails, the only time a change of network
  // matters: making it can cost a synchronous call on the system bus, which the first page's load
  // should not wait for. Disconnected when the view goes (the monitor lives as long as the process).
  //
  // The window's focus is followed from then on too: a user who comes back to the window is
  // looking at the error page, and the page is tried again at once.
  void follow_network() noexcept {
    if (follows_network_) return;
    follows_network_ = true;
    g_signal_connect_object(g_network_monitor_get_default(), "network-changed", G_CALLBACK(&on_network_changed), view_,
                            G_CONNECT_DEFAULT);
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view_));
    if (root != nullptr) {
      g_signal_connect_object(root, "notify::is-active", G_CALLBACK(&on_window_active), view_, G_CONNECT_DEFAULT);
    }
  }

 private:
  static gboolean on_retry_due(gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    watch->retry_source_ = 0;
    try {
      watch->report(recovery::RetryDue{});
    } catch (...) {
      log::log_caught("page retry failed");
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_response_overdue(gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    watch->response_source_ = 0;
    try {
      watch->report(recovery::ResponseOverdue{});
    } catch (...) {
      log::log_caught("page response timer");
    }
    return G_SOURCE_REMOVE;
  }

  static gboolean on_cancellation_due(gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    watch->cancellation_source_ = 0;
    try {
      watch->report(
          recovery::LoadFailed{watch->cancelled_url_, recovery::LoadError::Cancelled, watch->cancelled_error_});
    } catch (...) {
      log::log_caught("page recovery failed");
    }
    return G_SOURCE_REMOVE;
  }

  // Sets the countdown to the time left; once it is due the countdown stops at "now".
  void show_countdown() {
    const auto left = std::chrono::ceil<std::chrono::seconds>(due_ - std::chrono::steady_clock::now());
    const std::string script = recovery::countdown_script(left, std::string(recovery::kErrorPageScheme) + ":");
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kCountdownWorld,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  void schedule_tick() {
    const auto step =
        recovery::countdown_step(std::chrono::ceil<std::chrono::milliseconds>(due_ - std::chrono::steady_clock::now()));
    if (step.count() == 0) return;
    tick_source_ = g_timeout_add(static_cast<guint>(step.count()), &Watch::on_tick, this);
    g_source_set_name_by_id(tick_source_, "tidewell page retry countdown");
  }

  static gboolean on_tick(gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    watch->tick_source_ = 0;
    try {
      watch->show_countdown();
      watch->schedule_tick();
    } catch (...) {
      log::log_caught("page retry countdown");
    }
    return G_SOURCE_REMOVE;
  }

  WebKitWebView* view_;  // the owner
  decltype(WindowSettings::page_recovery) handler_;
  guint retry_source_ = 0;
  guint tick_source_ = 0;
  guint response_source_ = 0;
  guint cancellation_source_ = 0;
  std::string cancelled_url_;
  std::string cancelled_error_;
  std::chrono::steady_clock::time_point due_{};
  bool follows_network_ = false;

 public:
  // The address reported for the top-level load that has started and not yet committed, failed or
  // finished; empty when none.
  std::string provisional_url;
  // The address of the document that last committed: the web view names it again when a load
  // fails before it commits, which is no new load.
  std::string committed_url;
};

Watch* watch_of(gpointer view) { return static_cast<Watch*>(g_object_get_data(G_OBJECT(view), kWatchKey)); }

// Reports `event`; a handler that throws has not taken it.
bool report(Watch* watch, const recovery::Input& event) noexcept {
  try {
    return watch != nullptr && watch->report(event);
  } catch (...) {
    log::log_caught("page recovery failed");
  }
  return false;
}

// A load the navigation policy stopped, or whose response became a download: the page shown before
// stays, and there is nothing to recover.
bool stopped_by_policy(const GError* error) {
  return error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR;
}

// What the user can act on. Cancellations (the network layer's, and the web view's own, which is
// also how a load replaced by a newer one ends: see report_cancellation_unless_replaced) count too.
recovery::LoadError classify(const GError* error) {
  using recovery::LoadError;
  // A refusal is the host's own answer. Without a network any other failure (a name that does not
  // resolve, a time-out, a cancelled connection) comes from that: say what the user can fix.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) return LoadError::Refused;
  if (!g_network_monitor_get_network_available(g_network_monitor_get_default())) return LoadError::NoNetwork;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return LoadError::Cancelled;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadError::HostNotFound;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT: return LoadError::TimedOut;
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE: return LoadError::NoNetwork;
      default: break;
    }
  }
  return LoadError::Other;
}

std::string certificate_problems(GTlsCertificateFlags flags) {
  static constexpr std::pair<GTlsCertificateFlags, const char*> kNames[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "unknown authority"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "wrong host"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "not yet valid"},
      {G_TLS_CERTIFICATE_EXPIRED, "expired"},
      {G_TLS_CERTIFICATE_REVOKED, "revoked"},
      {G_TLS_CERTIFICATE_INSECURE, "insecure"},
      {G_TLS_CERTIFICATE_GENERIC_ERROR, "not valid"},
  };
  std::string text = "TLS certificate error:";
  const char* separator = " ";
  for (const auto& [flag, name] : kNames) {
    if ((flags & flag) == 0) continue;
    text.append(separator).append(name);
    separator = ", ";
  }
  return text;
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer view) noexcept {
  if (available) report(watch_of(view), recovery::NetworkAvailable{});
}

void on_window_active(GObject* window, GParamSpec*, gpointer view) noexcept {
  if (gtk_window_is_active(GTK_WINDOW(window))) report(watch_of(view), recovery::WindowFocused{});
}

// TRUE for every failure but the policy's, which the navigation guard (connected after this)
// takes: the web view's own answer to a failed load is its error text, shown as a document at the
// failing address, which would look like the page having committed and leave the user on a blank
// window with one line in it.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                        gpointer) noexcept {
  if (Watch* failed = watch_of(view); failed != nullptr) failed->provisional_url.clear();
  if (error == nullptr || stopped_by_policy(error)) {
    report(watch_of(view), recovery::LoadStopped{});
    return FALSE;
  }
  // A document that has begun to show keeps what arrived, as in a browser.
  if (failing_uri == nullptr || event == WEBKIT_LOAD_COMMITTED) return TRUE;
  Watch* watch = watch_of(view);
  if (watch == nullptr) return TRUE;
  watch->follow_network();
  try {
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      watch->report_cancellation_unless_replaced(failing_uri, error_text(error));
      return TRUE;
    }
    report(watch, recovery::LoadFailed{failing_uri, classify(error), error_text(error)});
  } catch (...) {
    log::log_caught("page recovery failed");
  }
  return TRUE;
}

// The certificate is never accepted here: no exception is ever made for it, and the load stays
// failed whatever the page is.
gboolean on_tls_errors(WebKitWebView* view, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags errors,
                       gpointer) noexcept {
  if (failing_uri == nullptr) return FALSE;
  Watch* watch = watch_of(view);
  if (watch == nullptr) return FALSE;
  watch->follow_network();
  try {
    return report(watch,
                  recovery::LoadFailed{failing_uri, recovery::LoadError::Certificate, certificate_problems(errors)})
               ? TRUE
               : FALSE;
  } catch (...) {
    log::log_caught("page recovery failed");
    return FALSE;
  }
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) noexcept {
  Watch* watch = watch_of(view);
  if (watch == nullptr) return;
  const char* uri = webkit_web_view_get_uri(view);
  try {
    if (event == WEBKIT_LOAD_STARTED) {
      watch->drop_cancellation();  // the cancelled load was replaced by this one
      watch->provisional_url = uri != nullptr ? uri : "";
      report(watch, recovery::LoadStarted{watch->provisional_url});
    } else if (event == WEBKIT_LOAD_COMMITTED) {
      watch->provisional_url.clear();
      watch->committed_url = uri != nullptr ? uri : "";
      report(watch, recovery::PageCommitted{uri != nullptr ? uri : ""});
    } else if (event == WEBKIT_LOAD_FINISHED) {
      watch->provisional_url.clear();
    }
  } catch (...) {
    log::log_caught("page recovery failed");
  }
}

// For a navigation the page started (a link, a form, a script), the web view reports the load's
// start while its address still names the page being left, and names the new one only once the
// document commits. The request of the load's main resource, which follows the start, is the
// load's own: a time-out then tries again what the user asked for, not the page left.
void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                              gpointer) noexcept {
  Watch* watch = watch_of(view);
  if (watch == nullptr || watch->provisional_url.empty() || resource != webkit_web_view_get_main_resource(view)) {
    return;
  }
  const char* uri = webkit_uri_request_get_uri(request);
  if (uri == nullptr || watch->provisional_url == uri || watch->committed_url == uri) return;
  try {
    watch->provisional_url = uri;
    report(watch, recovery::LoadStarted{watch->provisional_url});
  } catch (...) {
    log::log_caught("page recovery failed");
  }
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) noexcept {
  using recovery::ProcessEnd;
  const ProcessEnd end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::MemoryLimit
                         : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? ProcessEnd::ByRequest
                                                                            : ProcessEnd::Crashed;
  const char* uri = webkit_web_view_get_uri(view);
  report(watch_of(view), recovery::WebProcessEnded{end, uri != nullptr ? uri : ""});
}

// A reload or a history step onto the error page would load its address, which is no page: it
// means "try again". Anything else that navigates to that address is left to the navigation
// policy, which refuses it.
//
// The top-level document's response head ends the wait for it (the response timer); the decision
// itself is the navigation policy's.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) noexcept {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (webkit_response_policy_decision_is_main_frame_main_resource(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
      report(watch_of(view), recovery::ResponseStarted{});
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri == nullptr || !recovery::is_error_page_address(uri)) return FALSE;
  const WebKitNavigationType navigation = webkit_navigation_action_get_navigation_type(action);
  if (navigation != WEBKIT_NAVIGATION_TYPE_RELOAD && navigation != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) return FALSE;
  webkit_policy_decision_ignore(decision);
  report(watch_of(view), recovery::ErrorPageRequested{});
  return TRUE;
}

}  // namespace

void attach_page_recovery(WebKitWebView* view, decltype(WindowSettings::page_recovery) handler) {
  if (!handler) return;
  attach_owned(G_OBJECT(view), kWatchKey, std::make_unique<Watch>(view, std::move(handler)));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

}  // namespace tidewell::platform
