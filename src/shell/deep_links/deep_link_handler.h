#pragma once
#include <string_view>

#include "navigation/window_guard.h"
#include "platform/application.h"
#include "url/url.h"

namespace tidewell::shell {

// One announcement of the deep-link service: a JSON array of links, each handled in order. An
// announcement with any element that is not a URL is dropped whole, silently.
void handle_deep_link_announcement(const platform::AppHandle& app, navigation::WindowGuard& guard,
                                   std::string_view payload);

// A desktop sign-in link loads the claim page in the window `main` (the claim `guard` lets
// through) and focuses it; any other link is ignored. UI thread.
void handle_deep_link(const platform::AppHandle& app, navigation::WindowGuard& guard, const url::Url& link);

}  // namespace tidewell::shell
