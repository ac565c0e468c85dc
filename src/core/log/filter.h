#pragma once
// The log filter: comma-separated directives, each either a bare level ("info") that applies to every
// target, or "target=level" that applies to that target and every target whose name begins with it.
// The most specific matching directive (the longest target) decides; an event that no directive
// matches is not written. Level names are case-insensitive; "off" disables.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace tidewell::log {

class Filter {
 public:
  // Parses directives; nullopt when any directive is malformed.
  static std::optional<Filter> parse(std::string_view directives);
  // The filter used when the variable is unset, empty, not valid text or unparseable.
  static Filter fallback();
  // Reads the environment value (nullptr when unset) with the fallback rules applied.
  static Filter from_environment(const char* value);

  bool allows(Level level, std::string_view target) const noexcept;
  // The most verbose level any directive lets through; events below it are never formatted.
  // Returns Error + 1 (as int) when every directive is "off".
  int most_verbose() const noexcept;

 private:
  struct Directive {
    std::string target;  // empty for a bare level
    int threshold;       // least severe level that passes; kOff disables
  };
  std::vector<Directive> directives_;
};

}  // namespace tidewell::log
