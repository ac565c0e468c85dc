#pragma once
// Installing the process-wide log sink. Until it is installed every event is dropped.

#include <cstdio>
#include "log/filter.h"
#include "util/result.h"

namespace tidewell::log {

// Name of the environment variable holding the filter directives.
inline constexpr const char* kFilterVariable = "TIDEWELL_LOG";

struct LogSettings {
  Filter filter = Filter::fallback();
  bool colour = true;
};

// Reads TIDEWELL_LOG and NO_COLOR: colour is off only when NO_COLOR holds non-empty valid text.
LogSettings settings_from_environment();

// Makes the log the process-wide sink writing to standard output. Fails when a sink is already
// installed.
Status install_diagnostics_log();

// The same with explicit settings and stream; `out` must stay open for the life of the process.
Status install_log_sink(LogSettings settings, std::FILE* out);

}  // namespace tidewell::log
