// Fuzz target for deep-link intake: the announcement payload and the claim URL.
//
// Invariants: parsing a payload either drops it or yields links; the input taken as one link
// either is no sign-in link or gives a claim URL on the service origin and claim path with exactly
// one query pair, whose value is the link's first code. Any crash or sanitizer report fails.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "deep_links/deep_links.h"
#include "url/form_urlencoded.h"

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void check_link(const tidewell::url::Url& link) {
  const auto claim = tidewell::deep_links::desktop_claim_url(link);
  if (!claim) return;
  if (claim->origin() != tidewell::config::kServiceOrigin || claim->path() != tidewell::config::kClaimPath) {
    broken("claim URL off the service", claim->href());
  }
  const auto pairs = tidewell::url::form_urlencoded_parse(claim->query().value_or(""));
  if (pairs.size() != 1 || pairs[0].first != "code") broken("claim URL without exactly one code pair", claim->href());
  if (pairs[0].second != tidewell::url::first_query_value(link, "code")) broken("code changed", link.href());
  if (claim->fragment()) broken("fragment carried into the claim", claim->href());
  const auto again = tidewell::url::Url::parse(claim->href());
  if (!again || again->href() != claim->href()) broken("claim URL does not reparse", claim->href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto links = tidewell::deep_links::parse_deep_link_payload(input)) {
    for (const auto& link : *links) check_link(link);
  }
  (void)tidewell::deep_links::is_string_array_payload(input);
  if (const auto link = tidewell::url::Url::parse(input)) check_link(*link);
  const std::string prefixed = "tidewell://auth?" + std::string(input);
  if (const auto link = tidewell::url::Url::parse(prefixed)) check_link(*link);
  return 0;
}
