#pragma once
#include <memory>

#include "notifications/stream_task.h"
#include "platform/application.h"
#include "platform/deep_links/deep_link_service.h"
#include "util/result.h"

namespace tidewell::shell {

// The process entry's only call: builds the shell, runs the event loop and ends the process with
// status 0 when the window closes, or 101 after a fatal start-up failure.
[[noreturn]] void run();

// The setup hook: runs once on the UI thread when the event loop is ready, before any window exists.
// The notification stream it starts is left in `stream`, for the caller to stop after the loop.
Status setup_shell(const platform::AppHandle& app, platform::DeepLinkService& deep_links,
                   std::unique_ptr<NotificationStream>& stream);

}  // namespace tidewell::shell
