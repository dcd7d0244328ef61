// Percent-encoding: percent-encoding.json's UTF-8 expectations and the standard's examples.
#include <gtest/gtest.h>

#include "tests/unit/url/url_api.hpp"

namespace url {
namespace {

TEST(WptPercentEncoding, Utf8QueryAndFragmentMatchTheData) {
  const auto data = testing::load_wpt("percent-encoding.json");
  std::size_t cases = 0;
  for (const auto& test : data) {
    if (!test.is_object() || !test.at("output").contains("utf-8")) continue;
    ++cases;
    const std::string input = test.at("input").get<std::string>();
    const std::string expected = test["output"]["utf-8"].get<std::string>();
    SCOPED_TRACE(test.at("input").dump());
    // As a page's <a href> gives it: the query and the fragment both encode as UTF-8.
    const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(testing::search(*url), "?" + expected);
    EXPECT_EQ(testing::hash(*url), "#" + expected);
  }
  ASSERT_GT(cases, 0u) << "percent-encoding.json is missing or empty";
}

TEST(PercentEncoding, EncodeSetsAndDecodingFollowTheStandardsExamples) {
  const struct {
    std::string_view input;
    EncodeSet set;
    bool space_as_plus;
    std::string_view expected;
  } cases[] = {
      {"Say what\u203D", EncodeSet::Userinfo, false, "Say%20what%E2%80%BD"},
      {"\u2261", EncodeSet::Userinfo, false, "%E2%89%A1"},
      // The component set encodes as encodeURIComponent() does.
      {"a b&c=d/e?f#g%h+i,j$k!l'm(n)o*p~q", EncodeSet::Component, false,
       "a%20b%26c%3Dd%2Fe%3Ff%23g%25h%2Bi%2Cj%24k!l'm(n)o*p~q"},
      {"1+1 \u2261 2%20", EncodeSet::ApplicationXWwwFormUrlencoded, true, "1%2B1+%E2%89%A1+2%2520"},
      {"`{}", EncodeSet::Query, false, "`{}"},
      {"`{}", EncodeSet::Path, false, "%60%7B%7D"},
      {"'", EncodeSet::SpecialQuery, false, "%27"},
      // Ill-formed UTF-8 reads as U+FFFD, one for each maximal subpart.
      {"a\xFF\xE2\x80z", EncodeSet::C0Control, false, "a%EF%BF%BD%EF%BF%BDz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(utf8_percent_encode(c.input, c.set, c.space_as_plus), c.expected);
  }
  EXPECT_EQ(percent_decode("%25%s%1G"), "%%s%1G");
  EXPECT_EQ(percent_decode("\u203D%25%2E"), "\u203D%.");
  EXPECT_EQ(percent_decode("%e2%80%bd%"), "\u203D%");
}

}  // namespace
}  // namespace url
