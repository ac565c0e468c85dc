#pragma once
// The web view's content rules for documents: a first filter in front of the navigation policy,
// applied by the web engine itself before a request leaves, and strictly narrower than the policy.

#include <string>
#include <string_view>

#include "navigation/navigation_guard.h"
#include "url/url.h"

namespace tidewell::navigation {

// Content rules (in the web engine's JSON rule-list format) for the window whose service host is
// `host` and whose frames may also show documents of the `listed` origins:
// - a top-level http(s) document loads only from https on exactly `host`, with or without a
//   numeric port, and with no credentials: every other one is stopped before its request is sent,
//   so the shell can decide it with the policy;
// - an embedded frame's document loads only from https on `host` (with or without a numeric port,
//   no credentials), from a listed origin, or as a blob: of one of those, or as an about: document
//   (which takes its maker's origin). Every other one is stopped before its request, and the frame stays empty;
// - in any frame, a document on the service host that would start the desktop sign-in (the
//   Google sign-in prefix or the exact desktop start path, also spelled with escapes the HTTP stack
//   decodes) is stopped as well: in the top-level document the policy then carries the sign-in
//   out, an embedded frame gets nothing;
// - every request of every frame, documents and subresources of every type alike, to a path the
//   service may read as the sign-in claim (see sign_in_paths.h) is stopped, except the top-level
//   document at the claim's own spelling, which the policy admits only as the shell's own load.
// Patterns compare on the web engine's serialisation of the URL (scheme and host already lower
// case); all but the claim's, which also stop the spellings a lenient router reads, compare case-
// sensitively.
std::string top_level_content_rules(std::string_view host, FrameOrigins listed = config::kFrameOrigins);

// Whether those rules (built for the service host) let `url` load as the top-level document: an
// https service page that the policy allows and that carries no credentials. A top-level load
// reported as blocked for such a URL was blocked at a redirect.
bool passes_top_level_rules(const url::Url& url);

}  // namespace tidewell::navigation
