#include "startup.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "config/app_context.h"
#include "config/identity.h"
#include "deep_links/deep_link_handler.h"
#include "log/sink.h"
#include "main_window.h"
#include "notifications/stream_task.h"
#include "platform/common/process.h"
#include "platform/common/stack_thread.h"
#include "platform/deep_links/deep_link_service.h"

namespace tidewell::shell {
namespace {

// The context is built on a thread with a stack of known size rather than on the main thread,
// whose stack size is whatever the platform or the user's limits make it (8 MiB on a default
// Linux, 1 MiB on Windows).
constexpr std::size_t kContextStackBytes = std::size_t{8} * 1024 * 1024;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(platform::kFatalExitStatus);
}

}  // namespace

Status setup_shell(const platform::AppHandle& app, platform::DeepLinkService& deep_links,
                   std::unique_ptr<NotificationStream>& stream) {
  if (const Status log = log::install_diagnostics_log(); !log) {
    return Error{"cannot install the diagnostics log: " + log.error()};
  }
  // The stream and the scheme's registration wait for the window's view: when it cannot be made,
  // start-up fails with nothing registered, written or connected. Once the start page's load is
  // under way, they wait further until the UI thread has nothing more urgent, so the engine's first
  // requests are answered without delay: writing the desktop entry touches the disk, and the
  // stream's first cookie read queues behind the page's own.
  auto ready = [app, &deep_links, &stream] {
    const Status posted = app->post_to_main("tidewell deferred start-up", [app, &deep_links, &stream] {
      stream = NotificationStream::start(app);
      if (const Status registered = deep_links.register_schemes(); !registered) {
        log::warn("could not register the tidewell:// scheme", {{"error", registered.error()}});
      }
    });
    // Only an event loop that has ended refuses work, and then nothing is left to start.
    (void)posted;
  };
  // The window's guard, shared with the deep-link handler: the sign-in claim a link hands over is
  // the only one the window loads.
  auto guard = std::make_shared<navigation::WindowGuard>();
  if (auto window = create_main_window(app, ready, guard); !window) return window;
  if (!deep_links.claim_error().empty()) {
    log::warn("running without the single-shell lock", {{"error", deep_links.claim_error()}});
  }
  if (const auto& refused = deep_links.refused_link()) log::warn("refused the launch link", {{"error", *refused}});
  deep_links.subscribe(
      [app, guard](std::string_view payload) { handle_deep_link_announcement(app, *guard, payload); },
      [app](std::string_view activation_token) { app->present(config::kMainWindowLabel, activation_token); });
  return ok();
}

void run() {
  platform::prepare_process();

  // The URL opener and the notification service need no set-up here; the deep-link service reads
  // the command line. One shell runs per user: a launch while one runs hands it its link (the
  // sign-in then completes in the window that started it, whose web view holds the session), or
  // for a plain launch asks it to show its window, and ends.
  platform::DeepLinkService deep_links({std::string(config::kUrlScheme)}, std::string(config::kIdentifier));
  switch (deep_links.claim_or_hand_over()) {
    case platform::DeepLinkService::Launch::HandedOver: std::exit(0);
    case platform::DeepLinkService::Launch::Refused:
      // A shell runs and was asked to show its window; this launch ends with one line that says why
      // its link (or, for a plain launch, its request to show the window) did not reach it.
      if (log::install_diagnostics_log()) {
        if (deep_links.launch_link() || deep_links.refused_link()) {
          log::warn("refused the launch link", {{"error", deep_links.claim_error()}});
        } else {
          log::warn("could not show the running shell's window", {{"error", deep_links.claim_error()}});
        }
      }
      std::exit(0);
    case platform::DeepLinkService::Launch::First:
    case platform::DeepLinkService::Launch::Alone: break;
  }

  std::optional<Result<config::ApplicationContext>> context;
  const Status thread = platform::run_on_thread_with_stack(
      kContextStackBytes, "tidewell-ctx", [&] { context.emplace(config::build_application_context()); });
  if (!thread) fail("unable to create thread with 8MiB stack: " + thread.error());
  if (!context->ok()) fail("failed to create the application context: " + context->error());

  int status = 0;
  {
    auto app = platform::Application::create(std::move(*context).value());
    if (!app) fail("error while running the Tidewell desktop shell: " + app.error());
    std::unique_ptr<NotificationStream> stream;
    status = app.value()->run(
        [&deep_links, &stream](const platform::AppHandle& handle) { return setup_shell(handle, deep_links, stream); });
    // The stream's thread is stopped and joined here, on the UI thread, so that the last
    // reference to the application and its GTK objects is released on this thread.
    stream.reset();
  }
  std::exit(status);
}

}  // namespace tidewell::shell
