#include "gtk/common/idle_job.h"

#include <glib.h>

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

void free_idle_job(gpointer data) noexcept { delete static_cast<IdleJob*>(data); }

}  // namespace

void post_idle_job(const char* name, std::function<void()> job) {
  GSource* source = g_idle_source_new();
  g_source_set_name(source, name);
  g_source_set_callback(source, &run_idle_job, new IdleJob{name, std::move(job)}, &free_idle_job);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tidewell::platform
