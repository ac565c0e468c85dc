#include "gtk/web_window.h"

#include "gtk/page_bridge.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "gtk/download_signals.h"

namespace tidewell::platform {
namespace {

// What the web view's signal handlers need; owned by the web view and freed with it.
struct ViewHandlers {
  std::function<bool(std::string_view, bool)> navigation;
  std::function<void(std::string_view)> new_window;
};

constexpr const char* kHandlersKey = "tidewell-view-handlers";

Result<std::string> ensure_directory(const char* base, std::string_view identifier) {
  GCharPtr path(g_build_filename(base, std::string(identifier).c_str(), nullptr));
  if (g_mkdir_with_parents(path.get(), 0700) != 0) {
    const int error = errno;
    return Error{std::string("cannot create ") + path.get() + ": " + std::strerror(error)};
  }
  return std::string(path.get());
}

std::string request_uri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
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

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) noexcept {
  auto* handlers = static_cast<ViewHandlers*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses: the web view's default
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  bool allow = false;
  try {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || is_modified_link_click(action)) {
      // A target=_blank link or a modified click: never a second window.
      if (handlers->new_window) handlers->new_window(uri);
    } else if (handlers->navigation) {
      allow = handlers->navigation(uri, false);
    } else {
      allow = true;
    }
  } catch (...) {
    allow = false;  // a handler that throws must not let an undecided page in
  }
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// window.open() reaches the view only as a request to create one; returning no view denies it.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) noexcept {
  auto* handlers = static_cast<ViewHandlers*>(data);
  try {
    if (handlers->new_window) handlers->new_window(request_uri(action));
  } catch (...) {
  }
  return nullptr;
}

// A top-level document that the content rules stopped arrives here as a failed load: it is then
// decided as a top-level navigation, and the web view shows no error page for it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) noexcept {
  auto* handlers = static_cast<ViewHandlers*>(data);
  if (error == nullptr || error->domain != WEBKIT_POLICY_ERROR || failing_uri == nullptr || !handlers->navigation) {
    return FALSE;
  }
  try {
    handlers->navigation(failing_uri, true);
  } catch (...) {
  }
  return TRUE;
}

std::string regex_escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c) != nullptr) out += "\\\\";
    out += c;
  }
  return out;
}

// Content rules that let a top-level http(s) document load only from https on `host` (any port).
// They act on the top frame alone ("load-context"), before the request is sent, so embedded frames
// of other sites load normally and no byte goes to a foreign host from the top frame.
std::string top_level_rules(std::string_view host) {
  return R"([{"trigger":{"url-filter":"^https?://","resource-type":["document"],"load-context":["top-frame"]},)"
         R"("action":{"type":"block"}},)"
         R"({"trigger":{"url-filter":"^https://)" +
         regex_escape(host) +
         R"([:/]","resource-type":["document"],"load-context":["top-frame"]},)"
         R"("action":{"type":"ignore-previous-rules"}}])";
}

struct FilterCompile {
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;
  std::string error;
};

void on_filter_saved(GObject* store, GAsyncResult* result, gpointer data) noexcept {
  auto* compile = static_cast<FilterCompile*>(data);
  GError* raw = nullptr;
  compile->filter = webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw);
  GErrorPtr error(raw);
  if (compile->filter == nullptr) compile->error = error_text(error.get());
  compile->done = true;
}

// Compiles the rules before the first load, so not even the start page loads unguarded. The store
// caches compiled rules in the session's data folder; compiling again at each start keeps them in
// step with the program.
Status add_top_level_filter(WebKitUserContentManager* content, WebKitNetworkSession* session, std::string_view host) {
  const char* base =
      webkit_website_data_manager_get_base_data_directory(webkit_network_session_get_website_data_manager(session));
  GCharPtr folder(g_build_filename(base != nullptr ? base : g_get_user_data_dir(), "content-rules", nullptr));
  auto store = adopt(webkit_user_content_filter_store_new(folder.get()));
  const std::string rules = top_level_rules(host);
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  FilterCompile compile;
  webkit_user_content_filter_store_save(store.get(), "top-level-documents", source, nullptr, &on_filter_saved,
                                        &compile);
  g_bytes_unref(source);
  while (!compile.done) g_main_context_iteration(nullptr, TRUE);
  if (compile.filter == nullptr) return Error{"cannot compile the top-level content rules: " + compile.error};
  webkit_user_content_manager_add_filter(content, compile.filter);
  webkit_user_content_filter_unref(compile.filter);
  return ok();
}

}  // namespace

Result<GObjectPtr<WebKitNetworkSession>> make_network_session(std::string_view identifier) {
  auto data = ensure_directory(g_get_user_data_dir(), identifier);
  if (!data) return Error{data.error()};
  auto cache = ensure_directory(g_get_user_cache_dir(), identifier);
  if (!cache) return Error{cache.error()};
  auto session = adopt(webkit_network_session_new(data.value().c_str(), cache.value().c_str()));
  if (!session) return Error{"cannot create the web view's network session"};
  GCharPtr cookies(g_build_filename(data.value().c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()), cookies.get(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return session;
}

Result<GtkWindow*> build_web_window(GtkApplication* app, WebKitNetworkSession* session,
                                    const WindowSettings& settings) {
  auto content = adopt(webkit_user_content_manager_new());
  if (!settings.init_script.empty()) {
    // Top frame only, at document start: the page's first script already sees what it sets, after
    // every navigation and reload.
    WebKitUserScript* script =
        webkit_user_script_new(settings.init_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), script);
    webkit_user_script_unref(script);
  }
  if (!settings.top_level_host.empty()) {
    if (auto added = add_top_level_filter(content.get(), session, settings.top_level_host); !added) {
      return Error{added.error()};
    }
  }

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager", content.get(), nullptr));
  if (view == nullptr) return Error{"cannot create the web view"};
  g_object_ref_sink(view);
  auto view_ref = adopt(view);  // released once the window holds it

  auto* handlers = new ViewHandlers{settings.navigation, settings.new_window};
  g_object_set_data_full(G_OBJECT(view), kHandlersKey, handlers,
                         [](gpointer p) { delete static_cast<ViewHandlers*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), handlers);
  g_signal_connect(view, "create", G_CALLBACK(on_create), handlers);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), handlers);
  attach_page_bridge(content.get(), WEBKIT_WEB_VIEW(view), settings);
  attach_download_handler(view, settings.download);

  // The web view fills the window, so its minimum size is the window's minimum inner size.
  gtk_widget_set_size_request(view, settings.min_width, settings.min_height);

  GtkWidget* window = gtk_application_window_new(app);
  if (window == nullptr) return Error{"cannot create the window"};
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  gtk_window_set_child(GTK_WINDOW(window), view);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), settings.start_url.c_str());
  gtk_window_present(GTK_WINDOW(window));
  return GTK_WINDOW(window);
}

Status navigate_web_window(GtkWindow* window, const std::string& url) {
  GtkWidget* child = gtk_window_get_child(window);
  if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) return Error{"the window holds no web view"};
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(child), url.c_str());
  return ok();
}

}  // namespace tidewell::platform
