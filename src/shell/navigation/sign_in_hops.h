#pragma once
#include "platform/application.h"
#include "url/url.h"

namespace tidewell::shell {

// Loads the desktop prepare page in the window `main`. Never navigates from inside the navigation
// callback that cancelled the Google sign-in start: the load is posted to the UI thread's loop and
// runs after the callback has returned.
void start_prepare_hop(const platform::AppHandle& app, url::Url prepare_hop_url);

}  // namespace tidewell::shell
