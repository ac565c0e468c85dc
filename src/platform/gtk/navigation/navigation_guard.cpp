#include "gtk/navigation/navigation_guard.h"

#include <exception>
#include <string>
#include <utility>

#include "gtk/common/gobject_ptr.h"
#include "gtk/common/user_data.h"
#include "gtk/common/webkit_ptr.h"
#include "log/caught.h"
#include "log/log.h"

namespace tidewell::platform {
namespace {

// The web engine's error for a load its content rules blocked. WebKitGTK 2.50 reports it in the
// policy error domain with this code but does not name it in its headers.
constexpr int kBlockedByContentRules = 104;

// What the view's signal handlers need; owned by the web view and freed with it. What the guard
// keeps between signals is the shell's (WindowSettings::navigation): the handlers only map them.
struct GuardHandlers {
  std::function<bool(std::string_view, navigation::NavigationStage)> navigation;
  std::function<void(std::string_view, bool)> new_window;
};

constexpr const char* kHandlersKey = "tidewell-navigation-guard";

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// A primary-button link click with Ctrl or Shift held (and neither Alt nor Meta) asks for the link
// somewhere other than this page, as a target=_blank link does: both are new-window requests.
bool is_modified_link_click(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  if (webkit_navigation_action_get_mouse_button(action) != 1) return false;
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  const bool new_place = (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  const bool other = (modifiers & (GDK_ALT_MASK | GDK_META_MASK | GDK_SUPER_MASK)) != 0;
  return new_place && !other;
}

bool decide(GuardHandlers& handlers, std::string_view uri, navigation::NavigationStage stage) {
  return handlers.navigation ? handlers.navigation(uri, stage) : true;
}

// Navigation actions come for every frame and WebKitGTK does not say which frame navigates; they
// are decided as such (NavigationStage::Requested). A response does say whether it is the
// top-level document's; an embedded frame's document is checked again there against the frame
// origins (the content rules stop the others before their request).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
  auto* handlers = static_cast<GuardHandlers*>(data);
  try {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
      const auto stage = webkit_response_policy_decision_is_main_frame_main_resource(response)
                             ? navigation::NavigationStage::TopLevelResponse
                             : navigation::NavigationStage::FrameResponse;
      // Allowed: the other handlers (downloads) and WebKit decide how to take it.
      if (decide(*handlers, uri, stage)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = request_uri(webkit_navigation_action_get_request(action));
    bool allow = false;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || is_modified_link_click(action)) {
      // A target=_blank link or a modified click: never a second window.
      if (handlers->new_window) handlers->new_window(uri, webkit_navigation_action_is_user_gesture(action) != FALSE);
    } else {
      allow = decide(*handlers, uri,
                     webkit_navigation_action_is_redirect(action) ? navigation::NavigationStage::RedirectRequested
                                                                  : navigation::NavigationStage::Requested);
    }
    if (allow) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
  } catch (...) {
    log::log_caught("the navigation policy failed");
    webkit_policy_decision_ignore(decision);  // nothing undecided gets in
  }
  return TRUE;
}

// window.open() reaches the view only as a request to create one; returning no view denies it.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept {
  auto* handlers = static_cast<GuardHandlers*>(data);
  try {
    if (handlers->new_window) {
      handlers->new_window(request_uri(webkit_navigation_action_get_request(action)),
                           webkit_navigation_action_is_user_gesture(action) != FALSE);
    }
  } catch (...) {
    log::log_caught("the new-window handler failed");
  }
  return nullptr;
}

// The load signals are the top-level document's alone. A redirect is decided with its target as
// soon as WebKit reports it, before anything from the target can be shown.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  auto* handlers = static_cast<GuardHandlers*>(data);
  try {
    if (event == WEBKIT_LOAD_STARTED) {
      const char* uri = webkit_web_view_get_uri(view);
      (void)decide(*handlers, uri != nullptr ? uri : "", navigation::NavigationStage::TopLevelStarted);
    }
    if (event != WEBKIT_LOAD_REDIRECTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr) return;
    if (!decide(*handlers, uri, navigation::NavigationStage::TopLevelRedirect)) webkit_web_view_stop_loading(view);
  } catch (...) {
    log::log_caught("the redirect check failed");
    webkit_web_view_stop_loading(view);
  }
}

// A top-level document that the content rules stopped, or whose scheme WebKit cannot show (a mail
// link), arrives here as a failed load: it is decided as stopped, and the web view shows no error
// page for it or for any other load stopped by a policy. So is one the engine refused by itself,
// without asking the policy, as a restricted port: a link to a port such as 25, or a server's
// redirect to a data: document or about:blank (the engine reports the target).
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) noexcept {
  auto* handlers = static_cast<GuardHandlers*>(data);
  if (error == nullptr || error->domain != WEBKIT_POLICY_ERROR) return FALSE;
  try {
    if (failing_uri != nullptr && (error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI ||
                                   error->code == WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)) {
      (void)decide(*handlers, failing_uri, navigation::NavigationStage::TopLevelStopped);
    } else if (failing_uri != nullptr && error->code == kBlockedByContentRules) {
      (void)decide(*handlers, failing_uri, navigation::NavigationStage::TopLevelBlocked);
    }
  } catch (...) {
    log::log_caught("the stopped-load check failed");
  }
  return TRUE;
}

}  // namespace

void attach_navigation_guard(WebKitWebView* view, const WindowSettings& settings) {
  auto* handlers =
      attach_owned(G_OBJECT(view), kHandlersKey,
                   std::make_unique<GuardHandlers>(GuardHandlers{settings.navigation, settings.new_window}));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), handlers);
  g_signal_connect(view, "create", G_CALLBACK(on_create), handlers);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), handlers);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), handlers);
}

}  // namespace tidewell::platform
