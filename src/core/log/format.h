#pragma once
// Formats one log event as one line, e.g. (colour off)
//   2026-12-13T20:12:42.123456Z  WARN tidewell_desktop_lib: download failed url=https://...
// With colour on, the same characters carry SGR escapes: the time dimmed, the level word coloured,
// the target and its colon dimmed, field names in italics with a dimmed "=". The message and the
// field values are never styled.

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "log/log.h"

namespace tidewell::log {

using Clock = std::chrono::system_clock;

// The most of one field value (or the message) a line carries, in bytes of the text as given: a
// page can make URLs of megabytes, and one event must stay one bounded line. The rest is cut at a
// character boundary and the cut is marked with how much was left out, e.g. "...[cut 198000 bytes]".
inline constexpr std::size_t kMaxValueBytes = 2048;

// "YYYY-MM-DDThh:mm:ss.uuuuuuZ" in UTC (microseconds truncated), or "<unknown time>".
std::string format_time(std::optional<Clock::time_point> now);

std::string format_line(std::optional<Clock::time_point> now, Level level, std::string_view target,
                        std::string_view message, std::initializer_list<Field> fields, bool colour);

}  // namespace tidewell::log
