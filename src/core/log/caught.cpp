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
  const std::string what = caught_exception_text();
  error("a callback threw; its work is abandoned", {{"callback", where}, {"error", what}});
}

}  // namespace tidewell::log
