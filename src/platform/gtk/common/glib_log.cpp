#include "gtk/common/glib_log.h"

#include <glib.h>

#include <string>
#include <string_view>

#include "log/caught.h"
#include "log/log.h"
#include "log/redact.h"

namespace tidewell::platform {
namespace {

// Set while a toolkit call runs that is known to log one assertion of its own (see
// ExpectedToolkitAssertion); read on the main thread only, where that call runs and GTK logs.
const char* g_expected_assertion = nullptr;

log::Level level_of(GLogLevelFlags flags) noexcept {
  if ((flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL)) != 0) return log::Level::Error;
  if ((flags & G_LOG_LEVEL_WARNING) != 0) return log::Level::Warn;
  if ((flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO)) != 0) return log::Level::Info;
  return log::Level::Debug;
}

GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) noexcept {
  if (!log::installed()) return g_log_writer_default(flags, fields, count, nullptr);
  const log::Level level = level_of(flags);
  if (!log::enabled(level)) return G_LOG_WRITER_HANDLED;
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    const std::string_view key = fields[i].key;
    if (fields[i].value == nullptr) continue;
    const auto* value = static_cast<const char*>(fields[i].value);
    const std::string_view text =
        fields[i].length < 0 ? std::string_view(value) : std::string_view(value, static_cast<size_t>(fields[i].length));
    if (key == "GLIB_DOMAIN")
      domain = text;
    else if (key == "MESSAGE")
      message = text;
  }
  // Libraries log what they work with, proxy URLs and request headers included: their lines reach
  // our log only with the secrets taken out.
  try {
    const std::string redacted = log::redact_secrets(message);
    if (g_expected_assertion != nullptr && domain == "Gtk" && message == g_expected_assertion) {
      if (log::enabled(log::Level::Debug)) log::emit(log::Level::Debug, domain, redacted);
      return G_LOG_WRITER_HANDLED;
    }
    log::emit(level, domain, redacted);
  } catch (...) {
    log::log_caught("a library's log line");
  }
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

void route_glib_log_records() { g_log_set_writer_func(&write_record, nullptr, nullptr); }

ExpectedToolkitAssertion::ExpectedToolkitAssertion(const char* message) noexcept : previous_(g_expected_assertion) {
  g_expected_assertion = message;
}

ExpectedToolkitAssertion::~ExpectedToolkitAssertion() { g_expected_assertion = previous_; }

}  // namespace tidewell::platform
