#include "gtk/common/idle_job.h"

#include <glib.h>

#include "gtk/common/user_data.h"
#include "log/caught.h"

namespace tidewell::platform {
namespace {

struct IdleJob {
  const char* name;
  std::function<void()> job;
};

gboolean run_idle_job(gpointer data) noexcept {
  auto* idle = static_cast<IdleJob*>(data);
  try {
    idle->job();
  } catch (...) {
    // A job that throws is a bug in the job; the UI thread must keep running.
    log::log_caught(idle->name);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

void post_idle_job(const char* name, std::function<void()> job) {
  GSource* source = g_idle_source_new();
  g_source_set_name(source, name);
  g_source_set_callback(source, &run_idle_job, give_user_data(std::make_unique<IdleJob>(IdleJob{name, std::move(job)})),
                        &delete_user_data<IdleJob>);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tidewell::platform
