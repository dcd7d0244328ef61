/*
 * Exercises the semantic version parser from both sides. Accepted texts are compared with the
 * numbers and identifier lists they should yield, and each refused text with the exact error code
 * it should give. Every refused row also passes its code to describe, so a code used here without
 * a description fails the test.
 */
#include "manifest/semantic_version.hpp"

#include <gtest/gtest.h>

namespace quillet::manifest {
namespace {

TEST(SemanticVersion, ParsesCoreWithPreReleaseAndBuild) {
  const auto plain = parse_semantic_version("1.0.0");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (SemanticVersion{1, 0, 0, {}, {}}));

  const auto full = parse_semantic_version("10.20.30-rc.1.x-y+build.007.sha-5");
  // The dots split each part into identifiers while hyphens stay inside them, so "rc.1.x-y" gives
  // three. "007" keeps its zeros because identifiers are stored as text.
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (SemanticVersion{10, 20, 30, {"rc", "1", "x-y"}, {"build", "007", "sha-5"}}));

  // "-" inside the build metadata belongs to it, not to a pre-release.
  const auto build_only = parse_semantic_version("1.0.0+a-b");
  ASSERT_TRUE(build_only);
  EXPECT_TRUE(build_only->pre_release.empty());
  EXPECT_EQ(build_only->build, std::vector<std::string>{"a-b"});

  // This is 2^64 - 1, the largest value a 64-bit number holds. The table below has the next one
  // up, which must be reported as too large and not wrap to 0.
  const auto largest = parse_semantic_version("18446744073709551615.0.0");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->major, 18446744073709551615u);
}

TEST(SemanticVersion, RejectsWhatTheGrammarExcludes) {
  const struct {
    std::string_view text;
    SemanticVersionError error;
  } cases[] = {
      {"", SemanticVersionError::kMissingNumber},
      {"1", SemanticVersionError::kMissingNumber},
      {"1.0", SemanticVersionError::kMissingNumber},
      {"1..0", SemanticVersionError::kMissingNumber},
      {"1.0.", SemanticVersionError::kMissingNumber},
      {"1.0.0.0", SemanticVersionError::kNotANumber},
      {"v1.0.0", SemanticVersionError::kNotANumber},
      {" 1.0.0", SemanticVersionError::kNotANumber},
      {"1.0.x", SemanticVersionError::kNotANumber},
      {"01.0.0", SemanticVersionError::kLeadingZero},
      {"1.00.0", SemanticVersionError::kLeadingZero},
      {"1.0.0-01", SemanticVersionError::kLeadingZero},
      {"18446744073709551616.0.0", SemanticVersionError::kNumberTooLarge},
      {"1.0.0-", SemanticVersionError::kEmptyIdentifier},
      {"1.0.0-a..b", SemanticVersionError::kEmptyIdentifier},
      {"1.0.0+", SemanticVersionError::kEmptyIdentifier},
      {"1.0.0+a.", SemanticVersionError::kEmptyIdentifier},
      {"1.0.0-a_b", SemanticVersionError::kInvalidCharacter},
      {"1.0.0+a+b", SemanticVersionError::kInvalidCharacter},
      {"1.0.0-\xc3\xa9", SemanticVersionError::kInvalidCharacter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_semantic_version(c.text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), c.error);
    EXPECT_FALSE(describe(parsed.error()).empty());
  }
  // Leading zeros are allowed in build metadata and in alphanumeric pre-release identifiers.
  EXPECT_TRUE(parse_semantic_version("1.0.0-0a+001"));
}

}  // namespace
}  // namespace quillet::manifest
