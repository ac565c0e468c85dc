#pragma once
#include <optional>
#include <string>

#include "platform/application.h"
#include "platform/common/stop_signal.h"

namespace tidewell::shell {

// The service cookie header from the window `main`'s web view, or absent when there are no usable
// cookies now (no window, a failed read, no cookie for the origin). Called from the stream's
// thread, never the UI thread: it waits for the UI thread to answer, or until `stop` is requested.
std::optional<std::string> read_service_cookies(const platform::AppHandle& app, platform::StopSignal& stop);

}  // namespace tidewell::shell
