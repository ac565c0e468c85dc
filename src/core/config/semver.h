#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidewell::config {

// A semantic version (semver.org 2.0.0): MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD].
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string prerelease;
  std::string build;
};

// Nullopt when `text` is not a semantic version (leading zeros, empty identifiers, overflow...).
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace tidewell::config
