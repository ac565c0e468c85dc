/*
 * Grants a print against one recent input and tells a run's first refusal from later ones.
 */
#include "navigation/print_gate.h"

namespace tidewell::navigation {

void PrintGate::user_input(Clock::time_point now) { input_ = now; }

PrintVerdict PrintGate::print(Clock::time_point now) {
  // Input at 0 ms covers a print at 999 ms, not one at 1000.
  const bool asked = input_ && now >= *input_ && now - *input_ < kPrintAfterInput;
  if (asked) {
    input_.reset();
    refusing_ = false;
    return PrintVerdict::Open;
  }
  if (refusing_) return PrintVerdict::Refuse;
  refusing_ = true;
  return PrintVerdict::RefuseFirst;
}

}  // namespace tidewell::navigation
