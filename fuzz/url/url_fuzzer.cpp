// Fuzz target for the URL parser and the application/x-www-form-urlencoded codec.
//
// Invariants, checked on every input:
// - Parsing either fails with an error value or yields a URL whose href parses again to the same
//   href (alone and against bases of each kind), and whose components put back together give
//   that href.
// - The URL helpers produce URLs that are fixed points of the parser too, and keep what they
//   promise to keep.
// - The form serialiser's output parses back to the same pairs.
// - The navigation decisions answer for every URL; a prepare hop keeps the service host, and a
//   logged tidewell:// link never carries its sign-in code.
// Any crash, sanitizer report, out-of-bounds read or broken invariant aborts the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/identity.h"
#include "navigation/navigation_guard.h"
#include "navigation/navigation_policy.h"
#include "url/form_urlencoded.h"
#include "url/url.h"

using tidewell::url::Url;

namespace {

[[noreturn]] void broken(const char* what, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %s: [%.*s]\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// href rebuilt from the accessors.
std::string reassemble(const Url& url) {
  std::string out(url.scheme());
  out.push_back(':');
  if (const auto host = url.host()) {
    out.append("//");
    if (url.has_credentials()) {
      out.append(url.username());
      if (!url.password().empty()) {
        out.push_back(':');
        out.append(url.password());
      }
      out.push_back('@');
    }
    out.append(*host);
    if (const auto port = url.port()) out.append(":" + std::to_string(*port));
  } else if (!url.has_opaque_path() && url.path().starts_with("//")) {
    out.append("/.");
  }
  out.append(url.path());
  if (const auto query = url.query()) out.append("?").append(*query);
  if (const auto fragment = url.fragment()) out.append("#").append(*fragment);
  return out;
}

void check_url(const Url& url) {
  if (reassemble(url) != url.href()) broken("components do not rebuild the href", url.href());
  const auto again = Url::parse(url.href());
  if (!again) broken("href does not parse", url.href());
  if (again->href() != url.href()) broken("href is not a fixed point", url.href());
  (void)url.origin();
}

void check_navigation(const Url& url) {
  const tidewell::navigation::NavigationDecision decision = tidewell::navigation::decide_navigation(url);
  if (decision.prepare_hop_url) {
    check_url(*decision.prepare_hop_url);
    if (decision.prepare_hop_url->host() != url.host() || decision.prepare_hop_url->path() != "/auth/desktop/prepare") {
      broken("prepare hop left the service", url.href());
    }
  }
  using tidewell::navigation::NavigationEffect;
  using tidewell::navigation::NavigationStage;
  const bool service_page = (url.scheme() == "https" && url.host() == tidewell::config::kServiceHost) ||
                            (url.scheme() == "blob" && url.origin() == tidewell::config::kServiceOrigin);
  for (const NavigationStage stage :
       {NavigationStage::Requested, NavigationStage::FrameResponse, NavigationStage::TopLevelStopped,
        NavigationStage::TopLevelRedirect, NavigationStage::TopLevelResponse}) {
    const tidewell::navigation::NavigationDecision at = tidewell::navigation::decide_navigation_at(stage, url);
    const bool top_level = stage != NavigationStage::Requested && stage != NavigationStage::FrameResponse;
    if (top_level && at.allow && !service_page && url.scheme() != "about") {
      broken("a page not the service's became the window's", url.href());
    }
    if (!top_level &&
        (at.effect == NavigationEffect::OpenExternally || at.effect == NavigationEffect::StartPrepareHop)) {
      broken("a frame could open or hop", url.href());
    }
    if (stage == NavigationStage::FrameResponse && at.allow && !tidewell::navigation::may_load_in_frame(url)) {
      broken("a frame showed an unlisted document", url.href());
    }
    if (stage == NavigationStage::Requested && tidewell::navigation::is_sign_in_claim(url) && at.allow) {
      broken("a page's navigation reached the sign-in claim", url.href());
    }
    if (at.load_instead) {
      check_url(*at.load_instead);
      if (at.load_instead->has_credentials() || at.load_instead->host() != url.host() ||
          !tidewell::navigation::decide_navigation(*at.load_instead).allow) {
        broken("a reload is not a plain service page", url.href());
      }
    }
  }
  (void)tidewell::navigation::opens_externally_from_new_window(url);
  if (url.scheme() == "mailto") {
    const auto handed = Url::parse(tidewell::navigation::external_form(url));
    if (!handed) broken("a mail link's external form does not parse", url.href());
    const std::string_view query = handed->query().value_or("");
    if (query.find("attach") != std::string_view::npos && query.find("attach") < query.find('=')) {
      broken("a mail link kept an attachment", url.href());
    }
  }
  if (url.scheme() == "tidewell") {
    const std::string shown = tidewell::navigation::loggable_url(url.href());
    const auto code = tidewell::url::first_query_value(url, "code");
    const auto shown_url = Url::parse(shown);
    if (code && !code->empty() && code != "REDACTED" && shown_url &&
        tidewell::url::first_query_value(*shown_url, "code") != "REDACTED") {
      broken("a sign-in code reached the log", url.href());
    }
  }
}

void check_parse(std::string_view input, const Url* base) {
  const auto result = Url::parse(input, base);
  if (!result) {
    (void)tidewell::url::describe(result.error());
    return;
  }
  const Url& url = *result;
  check_url(url);
  check_navigation(url);

  const Url replaced = tidewell::url::with_path(url, input);
  check_url(replaced);
  if (replaced.query() != url.query() || replaced.fragment() != url.fragment() || replaced.host() != url.host() ||
      replaced.port() != url.port()) {
    broken("with_path changed more than the path", url.href());
  }

  const Url claimed = tidewell::url::with_single_query_pair(url, "code", input);
  check_url(claimed);
  const auto value = tidewell::url::first_query_value(claimed, "code");
  const auto pairs = tidewell::url::form_urlencoded_parse(claimed.query().value_or(""));
  if (pairs.size() != 1 || !value || *value != pairs[0].second) broken("single query pair", claimed.href());
}

void check_form(std::string_view input) {
  const auto pairs = tidewell::url::form_urlencoded_parse(input);
  const std::string serialised = tidewell::url::form_urlencoded_serialize(pairs);
  if (tidewell::url::form_urlencoded_parse(serialised) != pairs) broken("form pairs do not round-trip", input);
  // Arbitrary bytes as names and values: they serialise to what they decode to as UTF-8.
  const tidewell::url::QueryPairs raw = {{std::string(input), std::string(input.substr(input.size() / 2))}};
  const auto reparsed = tidewell::url::form_urlencoded_parse(tidewell::url::form_urlencoded_serialize(raw));
  if (reparsed.size() != 1) broken("one raw pair did not come back as one", input);
  if (tidewell::url::form_urlencoded_serialize(reparsed) != tidewell::url::form_urlencoded_serialize(raw)) {
    broken("raw pair serialisation is not stable", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const Url bases[] = {
      Url::parse("http://user:pass@example.org:8080/dir/file?q#f").value(),
      Url::parse("file:///C:/dir/file").value(),
      Url::parse("sc://host/dir/file").value(),
      Url::parse("sc:/dir/file").value(),
      Url::parse("sc:opaque?q").value(),
  };
  check_parse(input, nullptr);
  for (const Url& base : bases) check_parse(input, &base);
  check_form(input);
  (void)tidewell::navigation::loggable_url(input);
  return 0;
}
