#include "url/pattern/url_pattern.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "url/pattern/component.hpp"

namespace {

using url::UrlPattern;
using url::UrlPatternInit;

// The shell's capability origins, compiled as it compiles them: the constructor string with
// no base, an empty or absent search and hash and an absent, empty or "/" path made "*".
UrlPattern origin_pattern(std::string_view text) {
  auto init = url::parse_a_constructor_string(text);
  EXPECT_TRUE(init.has_value()) << text;
  auto widen = [](std::optional<std::string>& component, bool slash_too) {
    if (!component || component->empty() || (slash_too && *component == "/")) component = "*";
  };
  widen(init->search, false);
  widen(init->hash, false);
  widen(init->pathname, true);
  init->base_url.reset();
  auto pattern = UrlPattern::create(*init);
  EXPECT_TRUE(pattern.has_value()) << text;
  return std::move(*pattern);
}

TEST(UrlPatternOrigins, MatchPerComponent) {
  const UrlPattern panel = origin_pattern("https://quillet.kelbo.example");
  const UrlPattern second = origin_pattern("https://www.kelbo.example");
  const UrlPattern any_sub = origin_pattern("https://*.kelbo.example");
  EXPECT_EQ(panel.port(), "");
  EXPECT_EQ(panel.pathname(), "*");
  EXPECT_EQ(any_sub.hostname(), "*.kelbo.example");

  struct Case {
    const char* address;
    bool panel;
    bool second;
    bool any_sub;
  };
  const Case cases[] = {
      {"https://quillet.kelbo.example/", true, false, true},
      {"https://quillet.kelbo.example/app/page?x=1#top", true, false, true},
      {"https://QUILLET.kelbo.example:443/", true, false, true},
      {"https://user:secret@quillet.kelbo.example/", true, false, true},
      {"https://quillet.kelbo.example:8443/", false, false, false},
      {"http://quillet.kelbo.example/", false, false, false},
      {"wss://quillet.kelbo.example/", false, false, false},
      {"https://www.kelbo.example/", false, true, true},
      {"https://a.b.c.kelbo.example/", false, false, true},
      {"https://kelbo.example/", false, false, false},
      {"https://evilkelbo.example/", false, false, false},
      {"https://quillet.kelbo.example.evil.test/", false, false, false},
      {"https://evil.test/#quillet.kelbo.example", false, false, false},
      {"https://evil.test/?https://quillet.kelbo.example/", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto parsed = url::parse(c.address);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(panel.test(*parsed).value(), c.panel);
    EXPECT_EQ(second.test(*parsed).value(), c.second);
    EXPECT_EQ(any_sub.test(*parsed).value(), c.any_sub);
    // The string form parses the same address and must agree.
    EXPECT_EQ(any_sub.test(c.address).value(), c.any_sub);
  }
}

TEST(UrlPatternOrigins, UnparsableTextIsAnError) {
  for (const char* text : {"https://{", "https://(", "https://:a:a"}) {
    SCOPED_TRACE(text);
    auto init = url::parse_a_constructor_string(text);
    if (!init) continue;
    EXPECT_FALSE(UrlPattern::create(*init).has_value());
  }
}

TEST(UrlPatternExec, ParsedUrlGivesTheSameResultAsItsText) {
  auto pattern = UrlPattern::create("https://:sub.example.com/:section/*/end?q=:query");
  ASSERT_TRUE(pattern.has_value());
  const char* address = "https://docs.example.com/guide/a/b/end?q=cats";
  auto from_text = pattern->exec(address).value();
  auto from_url = pattern->exec(url::parse(address).value()).value();
  ASSERT_TRUE(from_text.has_value());
  ASSERT_TRUE(from_url.has_value());
  EXPECT_EQ(from_url->inputs, from_text->inputs);
  EXPECT_EQ(from_url->hostname, from_text->hostname);
  EXPECT_EQ(from_url->pathname, from_text->pathname);
  EXPECT_EQ(from_url->search, from_text->search);
  using Groups = std::vector<std::pair<std::string, std::optional<std::string>>>;
  EXPECT_EQ(from_url->hostname.groups, (Groups{{"sub", "docs"}}));
  EXPECT_EQ(from_url->pathname.groups, (Groups{{"section", "guide"}, {"0", "a/b"}}));
  EXPECT_EQ(from_url->search.groups, (Groups{{"query", "cats"}}));
}

// A regexp that spells a wildcard is that wildcard, not a custom regular expression.
TEST(UrlPatternGroups, HasRegexpGroups) {
  struct Case {
    const char* pathname;
    bool has_regexp_groups;
  };
  const Case cases[] = {
      {"/:id", false},        {"/*", false},        {"/(.*)", false},
      {"/([^\\/]+?)", false}, {"/:id(\\d+)", true}, {"/{(x|y)}?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pathname);
    auto pattern = UrlPattern::create(UrlPatternInit{.pathname = c.pathname});
    ASSERT_TRUE(pattern.has_value());
    EXPECT_EQ(pattern->has_regexp_groups(), c.has_regexp_groups);
  }
}

url::pattern::Component compile(std::string_view input, url::pattern::Options options) {
  auto identity = [](std::string_view text) -> std::expected<std::string, url::PatternError> {
    return std::string(text);
  };
  auto component = url::pattern::compile_a_component(input, identity, options);
  EXPECT_TRUE(component.has_value()) << input;
  return std::move(*component);
}

// Plain text comparison stands in for the expression on the commonest shapes; it must give
// the same captures, line terminators and case included.
TEST(UrlPatternComponent, FastPathAgreesWithTheExpression) {
  struct Case {
    const char* pattern;
    bool ignore_case;
    url::pattern::FastPath fast_path;
  };
  using url::pattern::FastPath;
  const Case cases[] = {
      {"", false, FastPath::Empty},
      {"*", false, FastPath::FullWildcard},
      {"*", true, FastPath::FullWildcard},
      {"example.com", false, FastPath::FixedText},
      {"example.com", true, FastPath::None},
      {"*.example.com", false, FastPath::FullWildcardThenFixed},
      {"*.example.com", true, FastPath::None},
      {"*.example.com*", false, FastPath::None},
  };
  const char* inputs[] = {"",
                          "example.com",
                          "EXAMPLE.com",
                          "a.example.com",
                          ".example.com",
                          "a.b.example.com",
                          "example.com.evil",
                          "line\nbreak.example.com",
                          "cr\r.example.com",
                          "ls\xE2\x80\xA8.example.com",
                          "ps\xE2\x80\xA9",
                          "vt\v.example.com",
                          "\xC5\xBF.example.com"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    url::pattern::Options options = url::pattern::kHostnameOptions;
    options.ignore_case = c.ignore_case;
    const url::pattern::Component component = compile(c.pattern, options);
    EXPECT_EQ(component.fast_path, c.fast_path);
    for (const char* input : inputs) {
      SCOPED_TRACE(input);
      const auto fast = component.exec(input);
      const auto slow = component.exec_regular_expression(input);
      ASSERT_TRUE(fast.has_value());
      ASSERT_TRUE(slow.has_value());
      EXPECT_EQ(*fast, *slow);
    }
  }
}

// The patterns' expressions are ECMAScript's; where ICU reads the same text differently the
// result must still be ECMAScript's.
TEST(UrlPatternComponent, ExpressionsKeepEcmaScriptMeaning) {
  struct Case {
    const char* pattern;
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"(\\d+)", "42", true},
      {"(\\d+)", "\xD9\xA3", false},  // ARABIC-INDIC DIGIT THREE is no \d in ECMAScript
      {"(\\w+)", "\xC3\xA9", false},
      {"(.)", "\v", true},  // ECMAScript's "." takes VT, FF and NEL
      {"(.)", "\xC2\x85", true},
      {"(.)", "\n", false},
      {"(\\v)", "\v", true},
      {"(\\v)", "\n", false},
      {"(a$)", "a", true},
      {"([\\d&&[0-1]])", "1", true},
      {"([\\d&&[0-1]])", "5", false},
      {"([[a-z]--a])", "b", true},
      {"([[a-z]--a])", "a", false},
      {"([^])", "\n", true},
      {"(x[]?)", "x", true},
      {"(\\0)", std::string_view("\0", 1).data(), true},
      {"(a{2})", "aa", true},
      {"(a{1,})", "aaa", true},
      {"(a{1,2})", "aaa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.input);
    const url::pattern::Component component = compile(c.pattern, url::pattern::kDefaultOptions);
    const std::string_view input =
        std::string_view(c.pattern) == "(\\0)" ? std::string_view("\0", 1) : c.input;
    const auto result = component.exec(input);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->has_value(), c.matches);
  }
  // Escapes ICU knows and ECMAScript rejects, and what the "v" flag reserves in classes.
  for (const char* pattern : {"(\\H)", "(\\Q)", "(\\e)", "(\\N{SPACE})", "(\\@)", "(\\01)", "(a])",
                              "(a})", "(a{)", "(a{,2})", "([(])", "([a|b])", "([a!!])"}) {
    SCOPED_TRACE(pattern);
    auto identity = [](std::string_view text) -> std::expected<std::string, url::PatternError> {
      return std::string(text);
    };
    EXPECT_FALSE(url::pattern::compile_a_component(pattern, identity, url::pattern::kDefaultOptions)
                     .has_value());
  }
}

// A pattern whose expression backtracks exponentially must stop with an error, quickly, and
// never answer "match".
TEST(UrlPatternLimits, RunawayExpressionFailsClosed) {
  auto pattern = UrlPattern::create(UrlPatternInit{.pathname = "/:x((?:a|a)+)+b"});
  ASSERT_TRUE(pattern.has_value());
  const std::string address = "https://example.com/" + std::string(64, 'a');
  const auto start = std::chrono::steady_clock::now();
  const auto result = pattern->test(address);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "regular expression limit reached");
  EXPECT_LT(elapsed, std::chrono::seconds(1));
  // The matcher is reusable after the limit: an ordinary input still matches.
  EXPECT_EQ(pattern->test("https://example.com/aab").value(), true);
}

TEST(UrlPatternLimits, LongAddressesStillMatch) {
  auto pattern = UrlPattern::create("https://example.com/:first/(.*)");
  ASSERT_TRUE(pattern.has_value());
  const std::string address = "https://example.com/a/" + std::string(200000, 'x');
  EXPECT_EQ(pattern->test(address).value(), true);
}

// One pattern shared by several threads: each match must see only its own input.
TEST(UrlPatternThreads, ConcurrentMatchesAreIndependent) {
  auto pattern = UrlPattern::create("https://example.com/items/:id(\\d+)");
  ASSERT_TRUE(pattern.has_value());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string id = std::to_string(t * 100000 + i);
        auto result = pattern->exec("https://example.com/items/" + id);
        if (!result || !*result || (*result)->pathname.groups.at(0).second != id) ++wrong;
        auto miss = pattern->test("https://example.com/items/x" + id);
        if (!miss || *miss) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
