// Semantic versions, parsed by the rules of https://semver.org/spec/v2.0.0.html.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::manifest {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

enum class SemanticVersionError {
  kMissingNumber,     // a core component is empty or absent: "1.0", "1..0"
  kNotANumber,        // a core component holds something else than digits
  kLeadingZero,       // "01.0.0", or a numeric pre-release identifier "01"
  kNumberTooLarge,    // beyond 2^64 - 1
  kEmptyIdentifier,   // "1.0.0-", "1.0.0-a..b", "1.0.0+"
  kInvalidCharacter,  // an identifier character outside [0-9A-Za-z-]
};
std::string_view describe(SemanticVersionError error);

std::expected<SemanticVersion, SemanticVersionError> parse_semantic_version(std::string_view text);

}  // namespace quillet::manifest
