/*
 * Turns text such as "info,net=debug" into directives, each a target prefix with a numeric
 * threshold, and decides from them which log lines pass. Parsing is all or nothing: one bad piece
 * rejects the whole text, and the environment's filter then falls back to info for every target.
 * The longest matching prefix decides a line, while the lowest threshold of all directives is a
 * bound below which no line passes for any target.
 */
#include "log/filter.h"

#include "text/utf8.h"

#include <algorithm>
#include <cctype>

namespace tidewell::log {
namespace {

// One above Error, so a line at Error still falls short of the threshold that "off" sets.
constexpr int kOff = static_cast<int>(Level::Error) + 1;

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<int> parse_threshold(std::string_view name) {
  static constexpr std::pair<std::string_view, int> kNames[] = {{"trace", 0}, {"debug", 1}, {"info", 2},
                                                                {"warn", 3},  {"error", 4}, {"off", kOff}};
  for (const auto& [text, value] : kNames) {
    if (equals_ignoring_case(name, text)) return value;
  }
  return std::nullopt;
}

bool valid_target(std::string_view target) {
  return !target.empty() && std::all_of(target.begin(), target.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' || c == '.';
  });
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter filter;
  size_t start = 0;
  // A start equal to the size is still a round, the empty piece after a trailing comma; without a
  // further comma, start becomes size + 1 and the loop ends.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const size_t end = comma == std::string_view::npos ? text.size() : comma;
    const std::string_view piece = trim(text.substr(start, end - start));
    start = end + 1;
    if (piece.empty()) continue;  // "info," and ",," carry no directive
    const size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      const auto threshold = parse_threshold(piece);
      if (!threshold) return std::nullopt;
      // The empty target is a prefix of every target, which makes a bare level the default that
      // any longer match overrides.
      filter.directives_.push_back({std::string(), *threshold});
    } else {
      const std::string_view target = trim(piece.substr(0, eq));
      const auto threshold = parse_threshold(trim(piece.substr(eq + 1)));
      if (!valid_target(target) || !threshold) return std::nullopt;
      filter.directives_.push_back({std::string(target), *threshold});
    }
  }
  if (filter.directives_.empty()) return std::nullopt;
  return filter;
}

Filter Filter::fallback() {
  Filter filter;
  filter.directives_.push_back({std::string(), static_cast<int>(Level::Info)});
  return filter;
}

Filter Filter::from_environment(const char* value) {
  if (value == nullptr || !text::is_valid_utf8(value)) return fallback();
  auto parsed = parse(value);
  return parsed ? std::move(*parsed) : fallback();
}

bool Filter::allows(Level level, std::string_view target) const noexcept {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!target.starts_with(d.target)) continue;
    // Later directives of equal specificity override earlier ones, as a user writing
    // "info,warn" would expect.
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  // A target that no directive matches is silent: with "net=debug" alone, "ui" logs nothing, not
  // even errors.
  return best != nullptr && static_cast<int>(level) >= best->threshold;
}

int Filter::most_verbose() const noexcept {
  int result = kOff;
  for (const auto& d : directives_) result = std::min(result, d.threshold);
  return result;
}

}  // namespace tidewell::log
