#include "navigation/claim_gate.h"

namespace tidewell::navigation {

void ClaimGate::expect(const url::Url& claim) { awaited_ = claim.href(); }

bool ClaimGate::admit(const url::Url& url) const { return awaited_ && *awaited_ == url.href(); }

void ClaimGate::page_answered(const url::Url& url) {
  if (awaited_ && *awaited_ != url.href()) awaited_.reset();
}

}  // namespace tidewell::navigation
