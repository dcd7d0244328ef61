/*
 * Checks how a compiled origin pattern judges parsed addresses, and which texts do not compile at
 * all. Each row of the first table runs through three steps, compile, url::parse and matches, and
 * a failure in one of them ends the test before the verdict is compared. The second table stops at
 * the compile step and wants an error that carries a message.
 */
#include "manifest/origin_pattern.hpp"

#include <gtest/gtest.h>

namespace quillet::manifest {
namespace {

// With no port in the pattern, :443 passes because it is the default of https, while :8443 does
// not. A leading `*.` needs at least one whole label before the rest: a.b.h.example passes,
// h.example and ah.example do not.
TEST(OriginPattern, AHostWithoutPortAdmitsOnlyTheDefaultPortAndAnyPath) {
  const struct {
    std::string_view pattern;
    std::string_view address;
    bool matches;
  } cases[] = {
      {"https://h.example", "https://h.example/", true},
      {"https://h.example", "https://h.example:443/deep/path?q=1#f", true},
      {"https://h.example", "https://u:p@h.example/", true},
      {"https://h.example", "https://h.example:8443/", false},
      {"https://h.example", "http://h.example/", false},
      {"https://h.example", "https://a.h.example/", false},
      {"https://h.example/", "https://h.example/any/where", true},
      {"https://h.example:8443", "https://h.example:8443/", true},
      {"https://h.example:8443", "https://h.example/", false},
      {"https://h.example/app/*", "https://h.example/app/x", true},
      {"https://h.example/app/*", "https://h.example/other", false},
      {"https://*.h.example", "https://a.h.example/", true},
      {"https://*.h.example", "https://a.b.h.example/", true},
      {"https://*.h.example", "https://h.example/", false},
      {"https://*.h.example", "https://ah.example/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.address));
    const auto pattern = compile_origin_pattern(c.pattern);
    ASSERT_TRUE(pattern) << pattern.error().message;
    EXPECT_EQ((*pattern)->source(), c.pattern);
    const auto address = url::parse(c.address);
    ASSERT_TRUE(address);
    // The result has two layers: whether matching gave an answer at all, then the verdict itself.
    // Testing only the outer layer would take a "no match" for a match.
    const auto matched = (*pattern)->matches(*address);
    ASSERT_TRUE(matched);
    EXPECT_EQ(*matched, c.matches);
  }
}

TEST(OriginPattern, RejectsTextsThatDoNotParseOrNameNoScheme) {
  for (std::string_view text : {"", "h.example", "/path", "https://h.example:99999", "https://(",
                                "https://h.example/(unclosed"}) {
    SCOPED_TRACE(text);
    const auto pattern = compile_origin_pattern(text);
    ASSERT_FALSE(pattern);
    EXPECT_FALSE(pattern.error().message.empty());
  }
}

}  // namespace
}  // namespace quillet::manifest
