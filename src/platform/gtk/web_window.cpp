#include "gtk/web_window.h"

#include "gtk/navigation/content_filter.h"
#include "gtk/navigation/drop_guard.h"
#include "gtk/navigation/navigation_guard.h"
#include "gtk/navigation/print_guard.h"
#include "gtk/navigation/user_input.h"
#include "gtk/page_commands/page_bridge.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "gtk/common/webkit_ptr.h"
#include "gtk/context_menu/context_menu.h"
#include "gtk/downloads/download_signals.h"
#include "gtk/load_progress/progress_bar.h"
#include "gtk/recovery/page_recovery.h"
#include "gtk/shortcuts/find_bar.h"
#include "gtk/shortcuts/shortcuts.h"
#include "gtk/spell_checking/spell_checking.h"
#include "gtk/window_state/window_state.h"
#include "gtk/window_state/zoom_indicator.h"
#include "log/caught.h"

namespace tidewell::platform {
namespace {

constexpr const char* kWebViewKey = "tidewell-web-view";
// A page asked for before the window's view existed (a link the shell was started with): the view
// starts with it instead of the start page.
constexpr const char* kFirstPageKey = "tidewell-first-page";

Result<std::string> ensure_directory(const char* base, std::string_view identifier) {
  GCharPtr path(g_build_filename(base, std::string(identifier).c_str(), nullptr));
  if (g_mkdir_with_parents(path.get(), 0700) != 0) {
    const int error = errno;
    return Error{std::string("cannot create ") + path.get() + ": " + std::strerror(error)};
  }
  return std::string(path.get());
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

namespace {

// Set on the window once its first load has started; before that, a page asked for waits.
constexpr const char* kFirstLoadStartedKey = "tidewell-first-load-started";

// Assistive technologies name the web view after its page, as browsers name a tab, instead of
// after its type; before the page has a title, after the window. Data: the window's title, owned
// by the view.
void on_page_title(GObject* view, GParamSpec*, gpointer window_title) noexcept {
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  const char* name = title != nullptr && *title != '\0' ? title : static_cast<const char*>(window_title);
  gtk_accessible_update_property(GTK_ACCESSIBLE(view), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

// Makes the web view that fills `window`, with no page yet. Its first load waits until `content`
// holds every content rule (start_first_load): rules added to a view that already has a page are
// not applied to that page's loads, but a view with no page yet has no web process to miss them.
Status add_web_view(GtkWindow* window, WebKitUserContentManager* content, WebKitNetworkSession* session,
                    const WindowSettings& settings) {
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "user-content-manager", content, nullptr));
  if (view == nullptr) return Error{"cannot create the web view"};
  g_object_ref_sink(view);
  auto view_ref = adopt(view);  // released once the window holds it
  // No back/forward cache. The error page has an address of its own, so WebKit shows it in a web
  // process of its own and the service page that comes back after it in yet another; with the
  // cache each page left that way stayed suspended in its process, and every outage left two web
  // processes (each with its sandbox's helpers) and their descriptors behind. Without it the
  // window holds its page's process and the error page's (kept for the next outage); going back
  // within the service loads the page again.
  webkit_settings_set_enable_page_cache(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), FALSE);

  // First, so that a reload of the error page is a retry before the navigation guard sees it.
  attach_page_recovery(WEBKIT_WEB_VIEW(view), settings.page_recovery);
  // The guard's response check runs before the download handler's: a top-level response the
  // policy refuses is never downloaded either.
  attach_navigation_guard(WEBKIT_WEB_VIEW(view), settings);
  attach_drop_guard(WEBKIT_WEB_VIEW(view), settings.drop);
  attach_print_guard(window, WEBKIT_WEB_VIEW(view), settings.print);
  attach_user_input(window, settings.user_input);
  attach_page_bridge(content, WEBKIT_WEB_VIEW(view), settings);
  attach_download_handler(view, settings.download);
  enable_spell_checking_after_first_load(WEBKIT_WEB_VIEW(view));
  attach_context_menu(WEBKIT_WEB_VIEW(view));
  g_signal_connect_data(
      view, "notify::title", G_CALLBACK(on_page_title), g_strdup(settings.title.c_str()),
      [](gpointer title, GClosure*) { g_free(title); }, G_CONNECT_DEFAULT);
  on_page_title(G_OBJECT(view), nullptr, const_cast<char*>(settings.title.c_str()));

  // The web view fills the window, so its minimum size is the window's minimum inner size.
  const window_state::WindowSize minimum = minimum_window_size(settings);
  gtk_widget_set_size_request(view, minimum.width, minimum.height);
  gtk_widget_set_vexpand(view, TRUE);
  follow_page_state(window, WEBKIT_WEB_VIEW(view), settings);
  // The find bar, hidden until asked for, sits above the page; the zoom indicator and the load
  // progress over its top edge.
  GtkWidget* find_bar = make_find_bar(WEBKIT_WEB_VIEW(view));
  GtkWidget* overlay = add_zoom_indicator(WEBKIT_WEB_VIEW(view));
  add_load_progress(GTK_OVERLAY(overlay), WEBKIT_WEB_VIEW(view));
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), find_bar);
  gtk_box_append(GTK_BOX(column), overlay);
  gtk_window_set_child(window, column);
  // The page is the window's content and takes the keyboard.
  gtk_widget_grab_focus(view);
  g_object_set_data(G_OBJECT(window), kWebViewKey, view);
  attach_shortcuts(window, WEBKIT_WEB_VIEW(view), find_bar);
  return ok();
}

// Starts the window's first load: the start page, or the page asked for before (a link the shell
// was started with).
void start_first_load(GtkWindow* window, const WindowSettings& settings) {
  const auto* asked = static_cast<const char*>(g_object_get_data(G_OBJECT(window), kFirstPageKey));
  const std::string first_page = asked != nullptr ? asked : settings.start_url;
  g_object_set_data(G_OBJECT(window), kFirstPageKey, nullptr);
  g_object_set_data(G_OBJECT(window), kFirstLoadStartedKey, GINT_TO_POINTER(1));
  webkit_web_view_load_uri(web_view_of(window), first_page.c_str());
  if (settings.ready) settings.ready();
}

}  // namespace

Result<GtkWindow*> build_web_window(GtkApplication* app, WebKitNetworkSession* session, const WindowSettings& settings,
                                    std::function<void(const std::string&)> fail) {
  auto content = adopt(webkit_user_content_manager_new());
  if (!settings.init_script.empty()) {
    // Top frame only, at document start: the page's first script already sees what it sets, after
    // every navigation and reload.
    const UserScriptPtr script(webkit_user_script_new(settings.init_script.c_str(),
                                                      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }

  GtkWidget* window = gtk_application_window_new(app);
  if (window == nullptr) return Error{"cannot create the window"};
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  restore_window_size(GTK_WINDOW(window), settings);

  // The window and its view show at once, with the progress bar: on a first start the content
  // rules take seconds to compile, and only the first load needs them.
  if (auto added = add_web_view(GTK_WINDOW(window), content.get(), session, settings); !added)
    return Error{added.error()};
  gtk_window_present(GTK_WINDOW(window));
  if (settings.top_level_host.empty()) {
    start_first_load(GTK_WINDOW(window), settings);
    return GTK_WINDOW(window);
  }
  // The rules are read from the cache (or compiled) off the UI thread; the first load follows.
  struct Pending {
    GObjectPtr<GtkWindow> window;
    WindowSettings settings;
    std::function<void(const std::string&)> fail;
  };
  auto pending = std::make_shared<Pending>(Pending{
      GObjectPtr<GtkWindow>(GTK_WINDOW(g_object_ref(window))),
      settings,
      std::move(fail),
  });
  add_top_level_filter(content.get(), session, settings.top_level_host, [pending](const Status& added) {
    if (!added) {
      pending->fail(added.error());
      return;
    }
    // A window closed while the rules were read has left its application; the reference held
    // here keeps it, and its view, from being disposed until then.
    if (gtk_window_get_application(pending->window.get()) == nullptr) return;
    start_first_load(pending->window.get(), pending->settings);
  });
  return GTK_WINDOW(window);
}

WebKitWebView* web_view_of(GtkWindow* window) {
  return static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(window), kWebViewKey));
}

Status navigate_web_window(GtkWindow* window, const std::string& url) {
  WebKitWebView* view = web_view_of(window);
  if (view == nullptr || g_object_get_data(G_OBJECT(window), kFirstLoadStartedKey) == nullptr) {
    // The first load waits for the content rules: it starts with this page.
    g_object_set_data_full(G_OBJECT(window), kFirstPageKey, g_strdup(url.c_str()), g_free);
    return ok();
  }
  webkit_web_view_load_uri(view, url.c_str());
  return ok();
}

bool window_reports_user_input() { return true; }

}  // namespace tidewell::platform
