// basic_parse with a url and a state override, as the URL API's setters drive it.
#include <gtest/gtest.h>

#include "tests/unit/url/url_api.hpp"

namespace url {
namespace {

// The setter's own steps before it calls the parser, as https://url.spec.whatwg.org/#api has
// them, so each case reads as a page's `url.x = value`.
std::expected<void, ParseError> set(Url& url, State state, std::string value) {
  // The parser adds to the component it is given, so the old path, query or fragment is emptied
  // first; otherwise the new text would be joined to it.
  switch (state) {
    case State::SchemeStart:
      // The scheme state needs the colon to see where the scheme ends.
      value += ':';
      break;
    case State::PathStart:
      url.path = std::vector<std::string>{};
      break;
    case State::Query:
      // Only one leading question mark is dropped; a second would belong to the query itself.
      if (value.starts_with('?')) value.erase(0, 1);
      url.query.emplace();
      break;
    case State::Fragment:
      if (value.starts_with('#')) value.erase(0, 1);
      url.fragment.emplace();
      break;
    default:
      break;
  }
  return basic_parse(value, url, state);
}

TEST(StateOverride, SettersChangeOnlyWhatTheStandardAllows) {
  // "succeeds" is the parser's result and does not mean that the address changed: moving from
  // https to "foo" is ignored yet succeeds. For ports, "12ab" stops at the first non-digit and
  // keeps 12, 99999 is above 65535 and fails, and 443 on https is the default and so is dropped.
  // In the path "x/../y?z" the dots remove "x" and the question mark is encoded as %3F. The path
  // "//x" without a host is written as "/.//x", so that "x" is not read back as a host.
  const struct {
    const char* href;
    State state;
    const char* value;
    bool succeeds;
    const char* expected_href;
  } cases[] = {
      {"https://example.com/", State::SchemeStart, "http", true, "http://example.com/"},
      {"http://example.com:443/", State::SchemeStart, "https", true, "https://example.com/"},
      // Special and non-special schemes do not trade places; credentials keep "file" out.
      {"https://example.com/", State::SchemeStart, "foo", true, "https://example.com/"},
      {"foo://x/", State::SchemeStart, "https", true, "foo://x/"},
      {"http://u@example.com/", State::SchemeStart, "file", true, "http://u@example.com/"},
      {"https://example.com/", State::SchemeStart, "1x", false, "https://example.com/"},
      {"https://example.com/p", State::Host, "other.example:99", true,
       "https://other.example:99/p"},
      // A backslash ends a special host, as it does when the whole address is parsed.
      {"https://a/", State::Host, "evil.example\\@quillet.kelbo.example", true,
       "https://evil.example/"},
      {"https://example.com/", State::Hostname, "other.example:99", false, "https://example.com/"},
      {"https://example.com/", State::Hostname, "", false, "https://example.com/"},
      {"https://a/", State::Hostname, "EXAMPLE.org", true, "https://example.org/"},
      {"file://host/p", State::Hostname, "localhost", true, "file:///p"},
      {"https://a/", State::Port, "8080", true, "https://a:8080/"},
      {"https://a:1/", State::Port, "443", true, "https://a/"},
      {"https://a/", State::Port, "12ab", true, "https://a:12/"},
      {"https://a/", State::Port, "99999", false, "https://a/"},
      {"https://a/", State::Port, "ab", false, "https://a/"},
      {"https://a/b", State::PathStart, "x/../y?z", true, "https://a/y%3Fz"},
      {"foo:/a", State::PathStart, "", true, "foo:/"},
      {"foo:/a", State::PathStart, "//x", true, "foo:/.//x"},
      {"https://a/?old#f", State::Query, "b c'd#e", true, "https://a/?b%20c%27d%23e#f"},
      {"foo://a/?old", State::Query, "b c'd", true, "foo://a/?b%20c'd"},
      {"https://a/#old", State::Fragment, "#x y", true, "https://a/#x%20y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.href << " state " << static_cast<int>(c.state) << " value " << c.value);
    // Parsed afresh for each case, because the setter changes the record in place.
    auto url = parse(c.href);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(set(*url, c.state, c.value).has_value(), c.succeeds);
    // Compared after failures too: a refused value must leave the address as it was.
    EXPECT_EQ(serialize(*url), c.expected_href);
  }
}

TEST(StateOverride, PathStatesTakeOnlyTheirKindOfPath) {
  Url url;
  // A string in the path marks it as opaque, in contrast to the vector of segments that the setter
  // above stores.
  url.path = std::string{};
  // The question mark ends the opaque path even under an override, and the rest goes to the query.
  ASSERT_TRUE(basic_parse("a b?c", url, State::OpaquePath).has_value());
  EXPECT_EQ(url.path_text(), "a b");
  EXPECT_EQ(url.query, "c");

  auto special = parse("https://a/b");
  ASSERT_TRUE(special.has_value());
  // This address has a path made of segments, so the opaque state is refused and nothing is
  // altered.
  const auto result = basic_parse("x", *special, State::OpaquePath);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(serialize(*special), "https://a/b");

  auto opaque = parse("mailto:someone@example.com");
  ASSERT_TRUE(opaque.has_value());
  // The reverse case: an opaque path cannot take on segments.
  EXPECT_FALSE(basic_parse("/x", *opaque, State::PathStart).has_value());
  EXPECT_EQ(serialize(*opaque), "mailto:someone@example.com");
}

}  // namespace
}  // namespace url
