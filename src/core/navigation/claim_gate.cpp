#include "navigation/claim_gate.h"

namespace tidewell::navigation {

void ClaimGate::expect(const url::Url& claim) { awaited_ = claim.href(); }

bool ClaimGate::admit(const url::Url& url) {
  if (!awaited_ || *awaited_ != url.href()) return false;
  awaited_.reset();
  return true;
}

}  // namespace tidewell::navigation
