#include "log/sink.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "log/format.h"
#include "log/repeat_limit.h"
#include "text/utf8.h"

namespace tidewell::log {
namespace {

struct Sink {
  LogSettings settings;
  std::FILE* out = nullptr;
  std::mutex write_lock;
  RepeatLimit repeats;  // guarded by write_lock
};

// The process-wide sink, the one piece of global mutable state: set once, never replaced or freed
// (events may be emitted by threads that outlive any owner until the process ends).
std::atomic<Sink*> g_sink{nullptr};
// Most verbose level the installed filter can pass; above Error until a sink exists.
std::atomic<int> g_max_level{static_cast<int>(Level::Error) + 1};

// With sink.write_lock held.
void write_line(Sink& sink, const std::string& line) {
  errno = 0;
  const size_t written = std::fwrite(line.data(), 1, line.size(), sink.out);
  const bool flushed = std::fflush(sink.out) == 0;
  if (written == line.size() && flushed) return;
  // With no standard output at all there is nowhere to report to and nothing lost.
  if (errno == EBADF) return;
  std::fprintf(stderr, "tidewell: could not write a log line to standard output: %s\n", std::strerror(errno));
  std::clearerr(sink.out);
}

// The count of a message's lines left out, as an event of ours: WARN, since lines are missing from
// the log, so that a filter that passed them passes it too. The count is the status and the message
// left out the error, both fields that every reader of the log already takes.
void write_left_out(Sink& sink, const LeftOut& left_out) {
  if (!sink.settings.filter.allows(Level::Warn, kTarget)) return;
  const std::string count = std::to_string(left_out.count);
  const std::string repeated = left_out.target + ": " + left_out.message;
  write_line(sink, format_line(Clock::now(), Level::Warn, kTarget, "left out repeated log lines",
                               {{"status", count}, {"error", repeated}}, sink.settings.colour));
}

void write_counts_at_exit() noexcept {
  Sink* sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  try {
    std::lock_guard lock(sink->write_lock);
    for (const LeftOut& left_out : sink->repeats.flush()) write_left_out(*sink, left_out);
  } catch (...) {
    // Out of memory at exit: the counts are lost with the process.
  }
}

}  // namespace

LogSettings settings_from_environment() {
  LogSettings settings;
  settings.filter = Filter::from_environment(std::getenv(kFilterVariable));
  const char* no_color = std::getenv("NO_COLOR");
  settings.colour = !(no_color != nullptr && *no_color != '\0' && text::is_valid_utf8(no_color));
  return settings;
}

Status install_diagnostics_log() { return install_log_sink(settings_from_environment(), stdout); }

Status install_log_sink(LogSettings settings, std::FILE* out) {
  auto sink = std::make_unique<Sink>();
  sink->settings = std::move(settings);
  sink->out = out;
  Sink* expected = nullptr;
  if (!g_sink.compare_exchange_strong(expected, sink.get()))
    return Error{"a process-wide log sink is already installed"};
  g_max_level.store(sink->settings.filter.most_verbose(), std::memory_order_release);
  // The sink serves every line until the process ends, so it is never freed: g_sink holds it now.
  (void)sink.release();
  // A count still open when the process ends is written then, not lost.
  if (std::atexit(&write_counts_at_exit) != 0) return Error{"cannot arrange for the log's counts at exit"};
  return ok();
}

bool installed() noexcept { return g_sink.load(std::memory_order_acquire) != nullptr; }

bool enabled(Level level) noexcept { return static_cast<int>(level) >= g_max_level.load(std::memory_order_relaxed); }

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields) noexcept {
  if (!enabled(level)) return;
  Sink* sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr || !sink->settings.filter.allows(level, target)) return;
  try {
    // Decided, formatted and written under one lock: a count comes out right before the line that
    // ends its second, and a line left out costs no formatting.
    std::lock_guard lock(sink->write_lock);
    const RepeatDecision decision = sink->repeats.line(target, message, RepeatLimit::Clock::now());
    for (const LeftOut& left_out : decision.left_out) write_left_out(*sink, left_out);
    if (decision.write)
      write_line(*sink, format_line(Clock::now(), level, target, message, fields, sink->settings.colour));
  } catch (...) {
    // Out of memory while formatting: the event is dropped; logging never fails its caller.
  }
}

}  // namespace tidewell::log
