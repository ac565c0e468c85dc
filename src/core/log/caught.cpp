#include "log/caught.h"

#include <exception>

#include "log/log.h"

namespace tidewell::log {

std::string caught_exception_text() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "an exception that is not a std::exception";
    }
  } catch (...) {
    return {};  // copying the text ran out of memory
  }
}

void log_caught(std::string_view where) noexcept {
  if (!enabled(Level::Warn)) return;
  try {
    const std::string what = std::string(where) + ": " + caught_exception_text();
    warn("could not finish a callback; its work is abandoned", {{"error", what}});
  } catch (...) {
    warn("could not finish a callback; its work is abandoned", {{"error", where}});  // out of memory for the text
  }
}

}  // namespace tidewell::log
