/*
 * Hands a page load to the UI thread as a job that owns its URL. The caller gets no result: a
 * failed post and a failed navigation are each only logged.
 */
#include "navigation/sign_in_hops.h"

#include "config/identity.h"
#include "log/log.h"

namespace tidewell::shell {

void start_prepare_hop(const platform::AppHandle& app, url::Url prepare_hop_url) {
  // The window is looked up when the job runs, since it may close after the post.
  const Status posted = app->post_to_main("tidewell prepare hop", [app, url = std::move(prepare_hop_url)] {
    // No window any more: nothing to do and nothing to report.
    if (!app->has_window(config::kMainWindowLabel)) return;
    if (const Status navigated = app->navigate(config::kMainWindowLabel, url.href()); !navigated) {
      log::warn("could not load the desktop prepare hop", {{"error", navigated.error()}});
    }
  });
  if (!posted) log::warn("could not schedule the desktop prepare hop", {{"error", posted.error()}});
}

}  // namespace tidewell::shell
