// What the shell's security decisions rest on: which host an address names, its origin, and
// how bad input fails.
#include <gtest/gtest.h>

#include "tests/unit/url/url_api.hpp"
#include "url/utf8.hpp"

namespace url {
namespace {

// Every row is parsed once, then checked for both host and origin, since a wrong split between
// userinfo, host and path would show in either. In the first row the backslash ends the authority
// as a slash would for https, so what follows it is path; written as %5C it stays inside the
// userinfo and the host is the part after the @.
TEST(UrlHosts, LookalikeAddressesNameTheHostTheWebEngineSees) {
  const struct {
    const char* input;
    const char* host;
    // The scheme's default port is dropped, so :443 on https and :80 on http vanish while :8443
    // stays. The app scheme gives an opaque origin, written "null".
    const char* origin;
  } cases[] = {
      {"https://evil.example\\@quillet.kelbo.example/", "evil.example", "https://evil.example"},
      {"https://quillet.kelbo.example@evil.example/", "evil.example", "https://evil.example"},
      {"https://evil.example%5C@quillet.kelbo.example/", "quillet.kelbo.example",
       "https://quillet.kelbo.example"},
      {"https://evil.example#@quillet.kelbo.example/", "evil.example", "https://evil.example"},
      {"https://evil.example?@quillet.kelbo.example/", "evil.example", "https://evil.example"},
      {"https://quillet.kelbo.example.evil.example/", "quillet.kelbo.example.evil.example",
       "https://quillet.kelbo.example.evil.example"},
      // A trailing dot is a different host.
      {"https://QUILLET.Kelbo.Example./", "quillet.kelbo.example.",
       "https://quillet.kelbo.example."},
      {"https://quillet%2Ekelbo.example:443/", "quillet.kelbo.example",
       "https://quillet.kelbo.example"},
      {"https://quillet\u3002kelbo.example/", "quillet.kelbo.example",
       "https://quillet.kelbo.example"},
      {"https://\uFF51uillet.kelbo.example/", "quillet.kelbo.example",
       "https://quillet.kelbo.example"},
      {"https:quillet.kelbo.example", "quillet.kelbo.example", "https://quillet.kelbo.example"},
      {" \thttps://quil\nlet.kelbo.example:8443/ ", "quillet.kelbo.example",
       "https://quillet.kelbo.example:8443"},
      {"https://0x7f.1/", "127.0.0.1", "https://127.0.0.1"},
      {"http://[0:0::FFFF:127.0.0.1]:80/", "[::ffff:7f00:1]", "http://[::ffff:7f00:1]"},
      {"https://b\u00FCcher.example/", "xn--bcher-kva.example", "https://xn--bcher-kva.example"},
      {"app://localhost/index.html", "localhost", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    // ASSERT leaves the test at the first row that does not parse, because the lines below
    // dereference the result.
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->host_text(), c.host);
    EXPECT_EQ(testing::origin(*url), c.origin);
  }
}

TEST(UrlErrors, BadInputFailsWithAShortReason) {
  const struct {
    const char* input;
    std::string_view message;
  } cases[] = {
      {"quillet.kelbo.example", "missing scheme"},
      {"https://", "missing host"},
      {"https://user@/", "missing host"},
      {"https://a:99999/", "port out of range"},
      {"https://a:8o/", "invalid port"},
      {"https://exa mple/", "forbidden domain code point"},
      {"https://a%00b/", "forbidden domain code point"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1::2::3]/", "invalid IPv6 address"},
      {"https://1.2.3.256/", "invalid IPv4 address"},
      {"https://a.0x/x.09/", "invalid IPv4 address"},
      {"https://\xE2\x80\x8D.example/", "invalid domain"},
      {"https://%C3%28.example/", "host is not UTF-8"},
      {"foo://a<b/", "forbidden host code point"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    // The streamed part is evaluated only when the assertion fails, which is when there is a URL
    // to serialize.
    ASSERT_FALSE(url.has_value()) << serialize(*url);
    EXPECT_EQ(url.error().message, c.message);
  }
}

TEST(UrlInput, IllFormedUtf8ReadsAsReplacementCharacters) {
  const auto path = parse("https://a/\xC3(");
  ASSERT_TRUE(path.has_value());
  // 0xC3 needs a continuation byte and "(" is not one, so 0xC3 alone becomes U+FFFD,
  // percent-encoded as %EF%BF%BD, and the "(" survives.
  EXPECT_EQ(path->path_text(), "/%EF%BF%BD(");
  // A surrogate's encoding is three maximal subparts.
  const auto query = parse("https://a/?\xED\xA0\x80#\xF4\x90");
  ASSERT_TRUE(query.has_value());
  EXPECT_EQ(query->query, "%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  // After 0xF4 the second byte may be at most 0x8F, so 0x90 cannot continue it and each byte is
  // replaced separately.
  EXPECT_EQ(query->fragment, "%EF%BF%BD%EF%BF%BD");
  // In a host U+FFFD is never valid.
  EXPECT_FALSE(parse("https://\xFF.example/").has_value());
  // 0xC0 0xAF is an overlong form of "/"; it must be refused, not decoded to a slash.
  EXPECT_FALSE(parse_host("a\xC0\xAF").has_value());
}

// The fast validity check and the decoder that replaces ill-formed sequences must agree, byte
// sequence by byte sequence, also after the ASCII that the check skips eight bytes at a time.
TEST(UrlInput, Utf8CheckAgreesWithTheDecoder) {
  // These values sit on both sides of the limits UTF-8 sets: 0x8F/0x90 split the second bytes
  // allowed after 0xF4 and 0xF0, 0x9F/0xA0 those after 0xED and 0xE0, and 0xC2 is the lowest valid
  // lead byte.
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                 0xA0, 0xBF, 0xC0, 0xC2, 0xE0, 0xF4, 0xFF};
  std::vector<std::string> sequences;
  for (int a = 0; a < 256; ++a) {
    // The braces build a string from a list of characters, so a zero byte is kept as content and
    // does not end the string.
    for (int b = 0; b < 256; ++b) sequences.push_back({static_cast<char>(a), static_cast<char>(b)});
    for (unsigned char b : edges) {
      for (unsigned char c : edges) {
        sequences.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        for (unsigned char d : edges) {
          if (a < 0xF0) break;  // only these lead four-byte sequences
          sequences.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                               static_cast<char>(d)});
        }
      }
    }
  }
  for (const auto& sequence : sequences) {
    // Seven letters in front make the sequence straddle the first eight-byte boundary; eight
    // behind it put ASCII after a possibly truncated sequence.
    for (const std::string& text : {sequence, "abcdefg" + sequence, sequence + "abcdefgh"}) {
      const bool valid = detail::is_valid_utf8(text);
      // Text is valid exactly when replacement leaves it unchanged, so the decoder serves as the
      // reference.
      if (valid != (detail::replace_invalid_utf8(text) == text)) {
        ADD_FAILURE() << "disagree on " << ::testing::PrintToString(text);
        return;
      }
    }
  }
}

// The second argument of domain_to_ascii selects the strict rules. A leading hyphen, an underscore
// and an empty inner label pass only leniently, while the empty domain fails both ways.
TEST(UrlDomains, StrictDomainToAsciiAppliesTheRulesTheLenientOneSkips) {
  const struct {
    const char* domain;
    const char* lenient;  // nullptr: failure
    const char* strict;
  } cases[] = {
      {"-x.example", "-x.example", nullptr},
      {"a_b.example", "a_b.example", nullptr},
      {"xn--a.example", "xn--a.example", nullptr},
      {"Fa\u00DF.de", "xn--fa-hia.de", "xn--fa-hia.de"},
      {"a..b", "a..b", nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.domain);
    const auto lenient = domain_to_ascii(c.domain, false);
    const auto strict = domain_to_ascii(c.domain, true);
    EXPECT_EQ(lenient.has_value(), c.lenient != nullptr);
    // Both sides must hold a value before comparing; a mismatch in success itself is already
    // reported above.
    if (lenient && c.lenient) {
      EXPECT_EQ(*lenient, c.lenient);
    }
    EXPECT_EQ(strict.has_value(), c.strict != nullptr);
    if (strict && c.strict) {
      EXPECT_EQ(*strict, c.strict);
    }
  }
}

}  // namespace
}  // namespace url
