#include "manifest/semantic_version.hpp"

#include <limits>

namespace quillet::manifest {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_character(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// <numeric identifier> ::= "0" | <positive digit> <digits>
std::expected<std::uint64_t, SemanticVersionError> parse_number(std::string_view text) {
  if (text.empty()) return std::unexpected(SemanticVersionError::kMissingNumber);
  if (!all_digits(text)) return std::unexpected(SemanticVersionError::kNotANumber);
  if (text.size() > 1 && text.front() == '0') {
    return std::unexpected(SemanticVersionError::kLeadingZero);
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return std::unexpected(SemanticVersionError::kNumberTooLarge);
    }
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Numeric pre-release identifiers must not
// have leading zeros; build identifiers may.
std::expected<std::vector<std::string>, SemanticVersionError> parse_identifiers(
    std::string_view text, bool numeric_without_leading_zero) {
  std::vector<std::string> identifiers;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) return std::unexpected(SemanticVersionError::kEmptyIdentifier);
    for (char c : identifier) {
      if (!is_identifier_character(c)) {
        return std::unexpected(SemanticVersionError::kInvalidCharacter);
      }
    }
    if (numeric_without_leading_zero && identifier.size() > 1 && identifier.front() == '0' &&
        all_digits(identifier)) {
      return std::unexpected(SemanticVersionError::kLeadingZero);
    }
    identifiers.emplace_back(identifier);
    if (dot == std::string_view::npos) return identifiers;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::string_view describe(SemanticVersionError error) {
  switch (error) {
    case SemanticVersionError::kMissingNumber:
      return "a version number is missing";
    case SemanticVersionError::kNotANumber:
      return "a version number holds something other than digits";
    case SemanticVersionError::kLeadingZero:
      return "a number has a leading zero";
    case SemanticVersionError::kNumberTooLarge:
      return "a number is too large";
    case SemanticVersionError::kEmptyIdentifier:
      return "an identifier is empty";
    case SemanticVersionError::kInvalidCharacter:
      return "an identifier holds a character outside [0-9A-Za-z-]";
  }
  return "invalid semantic version";
}

// https://semver.org/spec/v2.0.0.html#backusnaur-form-grammar-for-valid-semver-versions
std::expected<SemanticVersion, SemanticVersionError> parse_semantic_version(std::string_view text) {
  SemanticVersion version;

  // Build metadata starts at the first "+", the pre-release at the first "-" before it; neither
  // "+" nor "-" can occur in the core.
  std::string_view core = text;
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false);
    if (!build) return std::unexpected(build.error());
    version.build = std::move(*build);
    core = core.substr(0, plus);
  }
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto pre_release = parse_identifiers(core.substr(dash + 1), true);
    if (!pre_release) return std::unexpected(pre_release.error());
    version.pre_release = std::move(*pre_release);
    core = core.substr(0, dash);
  }

  std::uint64_t* const parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = i < 2 ? core.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos) {
      return std::unexpected(SemanticVersionError::kMissingNumber);
    }
    auto number = parse_number(core.substr(0, dot));
    if (!number) return std::unexpected(number.error());
    *parts[i] = *number;
    if (dot != std::string_view::npos) core.remove_prefix(dot + 1);
  }
  return version;
}

}  // namespace quillet::manifest
