#include "platform/application.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "gtk/appearance/color_scheme.h"
#include "gtk/asset_scheme.h"
#include "gtk/common/gobject_ptr.h"
#include "gtk/common/idle_job.h"
#include "gtk/common/user_data.h"
#include "gtk/downloads/download_signals.h"
#include "gtk/notifications/attention.h"
#include "gtk/rendering/renderer.h"
#include "gtk/web_window.h"
#include "log/caught.h"

namespace tidewell::platform {

struct Application::State {
  config::ApplicationContext context;
  GObjectPtr<GtkApplication> gtk_app;
  // One network session for the process, made with the first window: its data and cache folders
  // hold the cookies that keep the user signed in across restarts.
  GObjectPtr<WebKitNetworkSession> network_session;
  std::map<std::string, GtkWindow*, std::less<>> windows;
  DesktopNotifications notifications;
  // The page's dark style follows the desktop's colour scheme for as long as the application runs.
  std::unique_ptr<PortalColorScheme> color_scheme;
  SetupHook setup;
  bool setup_ran = false;
  bool setup_failed = false;
  std::weak_ptr<Application> self;
  // Read by worker threads that post jobs, so posting can tell that the loop has ended.
  std::atomic<bool> loop_running{false};

  ~State() {
    for (auto& [label, window] : windows) g_signal_handlers_disconnect_by_data(window, this);
  }
};

namespace {

void on_window_destroyed(GtkWidget* widget, gpointer data) noexcept {
  auto* state = static_cast<Application::State*>(data);
  std::erase_if(state->windows, [widget](const auto& entry) { return GTK_WIDGET(entry.second) == widget; });
}

void fail_setup(Application::State& state, const std::string& error) {
  std::fprintf(stderr, "failed to set up the Tidewell desktop shell: %s\n", error.c_str());
  state.setup_failed = true;
  g_application_quit(G_APPLICATION(state.gtk_app.get()));
}

void on_activate(GApplication*, gpointer data) noexcept {
  auto* state = static_cast<Application::State*>(data);
  if (state->setup_ran) return;
  state->setup_ran = true;
  AppHandle app = state->self.lock();
  Status result = Error{"the application is gone"};
  try {
    if (app) result = state->setup(app);
  } catch (...) {
    log::log_caught("application activate");
    result = Error{log::caught_exception_text()};
  }
  if (!result) fail_setup(*state, result.error());
}

// The window's icon comes from the icon theme under the application identifier. Icons sit in
// <prefix>/share/icons next to <prefix>/bin (or <build>/share next to <build>/src), so that folder
// joins the theme's search path.
void use_application_icon(const std::string& identifier) {
  GErrorPtr error;
  GCharPtr executable(g_file_read_link("/proc/self/exe", out(error)));
  if (executable) {
    GCharPtr bin(g_path_get_dirname(executable.get()));
    GCharPtr icons(g_build_filename(bin.get(), "..", "share", "icons", nullptr));
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), icons.get());
  }
  gtk_window_set_default_icon_name(identifier.c_str());
}

}  // namespace

Application::Application(std::unique_ptr<State> state) : state_(std::move(state)) {}
Application::~Application() = default;

Result<AppHandle> Application::create(config::ApplicationContext context) {
  // The program name becomes the X11 window class, which desktops match with the desktop entry.
  g_set_prgname(context.config.identifier.c_str());
  // The name the desktop and assistive technologies show for the application; without it they
  // fall back to the program name, the identifier.
  g_set_application_name(context.config.product_name.c_str());
  if (!gtk_init_check()) return Error{"cannot open the display"};
  choose_window_renderer();
  use_application_icon(context.config.identifier);
  auto state = std::make_unique<State>();
  state->context = std::move(context);
  // One shell per user is kept by the deep-link service's name on the session bus (it hands later
  // launches over before GTK starts); GApplication's own uniqueness would only duplicate that.
  state->gtk_app = adopt(gtk_application_new(state->context.config.identifier.c_str(), G_APPLICATION_NON_UNIQUE));
  if (!state->gtk_app) return Error{"cannot create the GTK application"};
  register_asset_scheme(webkit_web_context_get_default(), state->context);
  state->color_scheme = std::make_unique<PortalColorScheme>();
  // Marks a window the user is not looking at when one of its notifications arrives. The
  // notification service is a member of the state, so the state outlives the callback.
  State* raw = state.get();
  state->notifications.set_sender(
      {.desktop_entry = raw->context.config.identifier, .icon = raw->context.config.identifier, .shown = [raw] {
         for (auto& [label, window] : raw->windows) want_attention_unless_focused(window);
       }});
  AppHandle app(new Application(std::move(state)));
  app->state_->self = app;
  return app;
}

int Application::run(SetupHook setup) {
  State& state = *state_;
  state.setup = std::move(setup);
  const gulong handler = g_signal_connect(state.gtk_app.get(), "activate", G_CALLBACK(on_activate), &state);
  state.loop_running.store(true);
  // The command line belongs to the shell, not to GApplication: only the program name is passed.
  char program[] = "tidewell";
  char* argv[] = {program, nullptr};
  const int status = g_application_run(G_APPLICATION(state.gtk_app.get()), 1, argv);
  state.loop_running.store(false);
  g_signal_handler_disconnect(state.gtk_app.get(), handler);
  return state.setup_failed ? kFatalExitStatus : status;
}

Status Application::build_window(const WindowSettings& settings) {
  State& state = *state_;
  if (state.windows.contains(settings.label)) return Error{"a window labelled " + settings.label + " already exists"};
  if (!state.network_session) {
    auto session = make_network_session(state.context.config.identifier);
    if (!session) return Error{session.error()};
    state.network_session = std::move(session).value();
    route_downloads(state.network_session.get());
  }
  auto window = build_web_window(state.gtk_app.get(), state.network_session.get(), settings,
                                 [&state](const std::string& error) { fail_setup(state, error); });
  if (!window) return Error{window.error()};
  state.windows.emplace(settings.label, window.value());
  clear_attention_on_focus(window.value());
  g_signal_connect(window.value(), "destroy", G_CALLBACK(on_window_destroyed), &state);
  return ok();
}

bool Application::has_window(std::string_view label) const { return state_->windows.contains(label); }

void Application::present(std::string_view label, std::string_view activation_token) {
  const auto found = state_->windows.find(label);
  if (found == state_->windows.end()) return;
  if (!activation_token.empty()) gtk_window_set_startup_id(found->second, std::string(activation_token).c_str());
  gtk_window_present(found->second);
}

Status Application::navigate(std::string_view label, const std::string& url) {
  const auto found = state_->windows.find(label);
  if (found == state_->windows.end()) return Error{"no window is labelled " + std::string(label)};
  return navigate_web_window(found->second, url);
}

namespace {

struct CookieRequest {
  CookiesCallback done;
};

struct CookieListFree {
  void operator()(GList* list) const noexcept {
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  }
};
using CookieListPtr = std::unique_ptr<GList, CookieListFree>;

void on_cookies(GObject* manager, GAsyncResult* result, gpointer data) noexcept {
  auto request = take_user_data<CookieRequest>(data);
  GErrorPtr error;
  const CookieListPtr list(
      webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, out(error)));
  try {
    if (error) {
      request->done(Error{error_text(error.get())});
      return;
    }
    // WebKit's order (longest path first, then creation order) is the order a request carries.
    std::vector<notifications::Cookie> cookies;
    for (GList* item = list.get(); item != nullptr; item = item->next) {
      auto* cookie = static_cast<SoupCookie*>(item->data);
      const char* name = soup_cookie_get_name(cookie);
      const char* value = soup_cookie_get_value(cookie);
      cookies.push_back(notifications::Cookie{name != nullptr ? name : "", value != nullptr ? value : ""});
    }
    request->done(std::move(cookies));
  } catch (...) {
    log::log_caught("cookies read");
  }
}

}  // namespace

bool Application::read_cookies(std::string_view label, const std::string& url, CookiesCallback done) {
  if (!state_->windows.contains(label) || !state_->network_session) return false;
  WebKitCookieManager* manager = webkit_network_session_get_cookie_manager(state_->network_session.get());
  webkit_cookie_manager_get_cookies(manager, url.c_str(), nullptr, &on_cookies,
                                    give_user_data(std::make_unique<CookieRequest>(CookieRequest{std::move(done)})));
  return true;
}

Status Application::post_to_main(const char* purpose, std::function<void()> job) {
  if (!state_->loop_running.load()) return Error{"the event loop is not running"};
  post_idle_job(purpose, std::move(job));
  return ok();
}

DesktopNotifications& Application::notifications() { return state_->notifications; }

const config::ApplicationContext& Application::context() const noexcept { return state_->context; }

}  // namespace tidewell::platform
