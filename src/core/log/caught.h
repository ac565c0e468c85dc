#pragma once
// What a `catch (...)` barrier caught, for its log line. A C callback must not let an exception
// through, but swallowing one silently hides the bug that threw it.

#include <string>
#include <string_view>

namespace tidewell::log {

// The text of the exception being handled: its what() for a standard exception, a fixed text for
// anything else. Call only inside a catch block.
std::string caught_exception_text() noexcept;

// The one shape of a C callback's barrier: logs, at WARN (the log's failure level), what the
// callback was doing (`where`) and what it caught, in the `error` field. Call only inside a catch
// block.
void log_caught(std::string_view where) noexcept;

}  // namespace tidewell::log
