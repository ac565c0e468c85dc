#pragma once
// The diagnostics log: single-line records on standard output, filtered by level and target.
//
// Emitting is cheap when an event is filtered out: every emit function compares the level with the
// process-wide maximum level first and formats nothing when the event cannot pass.

#include <initializer_list>
#include <string>
#include <string_view>

namespace tidewell::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// Every event of the shell itself carries this target.
inline constexpr std::string_view kTarget = "tidewell_desktop_lib";

// A named field after the message; the value is written as plain display text.
struct Field {
  std::string_view name;
  std::string_view value;
};

// True once the process-wide sink is installed.
bool installed() noexcept;

// True when an event of this level could pass the installed filter (one atomic load).
bool enabled(Level level) noexcept;

// Writes one event if the installed filter lets it through. Never fails and never throws.
void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {}) noexcept;

inline void debug(std::string_view message, std::initializer_list<Field> fields = {}) noexcept {
  if (enabled(Level::Debug)) emit(Level::Debug, kTarget, message, fields);
}
inline void info(std::string_view message, std::initializer_list<Field> fields = {}) noexcept {
  if (enabled(Level::Info)) emit(Level::Info, kTarget, message, fields);
}
inline void warn(std::string_view message, std::initializer_list<Field> fields = {}) noexcept {
  if (enabled(Level::Warn)) emit(Level::Warn, kTarget, message, fields);
}

}  // namespace tidewell::log
