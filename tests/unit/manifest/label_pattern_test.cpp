#include "manifest/label_pattern.hpp"

#include <gtest/gtest.h>

namespace quillet::manifest {
namespace {

TEST(LabelPattern, MatchesTheWholeLabelCaseSensitively) {
  const struct {
    std::string_view pattern;
    std::string_view label;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mainx", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"kelbo-battle-*", "kelbo-battle-", true},
      {"kelbo-battle-*", "kelbo-battle-7", true},
      {"kelbo-battle-*", "kelbo-battle", false},
      {"kelbo-battle-*", "Kelbo-battle-1", false},
      {"kelbo-battle-*", "kelbo-battle-\xff\xc3", true},  // "*" takes ill-formed bytes too
      {"main", "ma\xffn", false},
      {"ma?n", "ma\xffn", true},
      {"*", "", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "axxbyybzc", true},
      {"a*b*c", "axxcyyb", false},
      {"a*b", "abba", false},
      {"w-?", "w-1", true},
      {"w-?", "w-", false},
      {"w-?", "w-12", false},
      {"w-?", "w-\xc3\xa9", true},  // one letter of two bytes
      {"w-[0-9]", "w-5", true},
      {"w-[0-9]", "w-a", false},
      {"w-[!0-9]", "w-a", true},
      {"w-[!0-9]", "w-5", false},
      {"w-[ab-]", "w--", true},
      {"[]x]", "]", true},
      {"[!]]", "]", false},
      {"é*", "\xc3\xa9t\xc3\xa9", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.label));
    const auto compiled = compile_label_pattern(c.pattern);
    ASSERT_TRUE(compiled);
    EXPECT_EQ(compiled->source(), c.pattern);
    EXPECT_EQ(compiled->matches(c.label), c.matches);
  }
}

TEST(LabelPattern, RejectsMalformedSets) {
  const struct {
    std::string_view pattern;
    LabelPatternError error;
  } cases[] = {
      {"[", LabelPatternError::kUnclosedSet},  {"a[bc", LabelPatternError::kUnclosedSet},
      {"[]", LabelPatternError::kUnclosedSet}, {"[!]", LabelPatternError::kUnclosedSet},
      {"[z-a]", LabelPatternError::kBadRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    const auto compiled = compile_label_pattern(c.pattern);
    ASSERT_FALSE(compiled);
    EXPECT_EQ(compiled.error(), c.error);
  }
}

TEST(LabelPattern, ManyStarsOnALongLabelStayFast) {
  // A naive recursive matcher takes exponential time here.
  const auto compiled = compile_label_pattern("*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(compiled);
  EXPECT_FALSE(compiled->matches(std::string(10000, 'a')));
}

}  // namespace
}  // namespace quillet::manifest
