// Parse throughput of tidewell::url on the urltestdata.json cases, measured the same way as
// node_url_bench.mjs measures Node's URL, so that bench/url/run can compare the two:
// every case is "parse the base text (if any), then parse the input against it", the whole file
// is repeated until a round takes a while, and the best of several rounds counts.
//
// Usage: url_parse_bench <urltestdata.json>. Prints key=value lines.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

using tidewell::url::Url;

struct Case {
  std::string input;
  std::optional<std::string> base;
  nlohmann::json expected;
};

// The same comparison as the unit test's, reduced to pass or fail.
bool conforms(const Case& c) {
  std::optional<tidewell::url::ParseResult> base;
  if (c.base) base.emplace(Url::parse(*c.base));
  const bool expect_failure = c.expected.value("failure", false);
  if (base && !*base) return expect_failure;
  const auto result = Url::parse(c.input, base ? &base->value() : nullptr);
  if (!result) return expect_failure;
  if (expect_failure) return false;
  const Url& u = *result;
  const std::string hostname(u.host().value_or(""));
  const std::string port = u.port() ? std::to_string(*u.port()) : "";
  auto prefixed = [](const char* p, std::optional<std::string_view> v) {
    return v && !v->empty() ? p + std::string(*v) : std::string();
  };
  const auto& e = c.expected;
  return u.href() == e["href"] && std::string(u.scheme()) + ":" == e["protocol"] && u.username() == e["username"] &&
         u.password() == e["password"] && hostname == e["hostname"] && port == e["port"] &&
         (port.empty() ? hostname : hostname + ":" + port) == e["host"] && u.path() == e["pathname"] &&
         prefixed("?", u.query()) == e["search"] && prefixed("#", u.fragment()) == e["hash"];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s urltestdata.json\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<Case> cases;
  for (auto& item : nlohmann::json::parse(in)) {
    if (!item.is_object()) continue;
    Case c{item["input"], std::nullopt, item};
    if (!item["base"].is_null()) c.base = item["base"].get<std::string>();
    cases.push_back(std::move(c));
  }

  std::size_t passed = 0;
  for (const auto& c : cases) passed += conforms(c) ? 1 : 0;

  // Failing inputs are timed apart as well: Node reports them by throwing, which is costly in
  // JavaScript, and the comparison should also hold for valid URLs alone.
  std::vector<Case> valid;
  for (const auto& c : cases) {
    if (!c.expected.value("failure", false)) valid.push_back(c);
  }
  std::printf("cases=%zu\nvalid_cases=%zu\nconforming=%zu\n", cases.size(), valid.size(), passed);
  std::size_t sink = 0;
  for (const auto* set : {&cases, &valid}) {
    constexpr int kRepeats = 200;  // the file repeated: ~175k parses per round
    constexpr int kRounds = 7;
    double best_ns = 1e300;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      for (int r = 0; r < kRepeats; ++r) {
        for (const auto& c : *set) {
          if (c.base) {
            const auto base = Url::parse(*c.base);
            if (!base) continue;
            const auto url = Url::parse(c.input, &base.value());
            sink += url ? url->href().size() : 1;
          } else {
            const auto url = Url::parse(c.input);
            sink += url ? url->href().size() : 1;
          }
        }
      }
      const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
      if (ns < best_ns) best_ns = ns;
    }
    const double per_case = best_ns / (static_cast<double>(kRepeats) * static_cast<double>(set->size()));
    const char* prefix = set == &cases ? "" : "valid_";
    std::printf("%sns_per_case=%.1f\n%scases_per_second=%.0f\n", prefix, per_case, prefix, 1e9 / per_case);
  }
  std::printf("checksum=%zu\n", sink);
  return 0;
}
