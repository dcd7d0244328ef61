// WHATWG URL Standard: URL records, the basic URL parser and serialization.
// https://url.spec.whatwg.org/
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace url {

// https://url.spec.whatwg.org/#concept-host
// A domain and an opaque host are kept as their ASCII serializations; an IPv4 address as its
// 32-bit number; an IPv6 address as its eight pieces. An empty host is a domain with empty text.
struct Domain {
  std::string text;
  friend bool operator==(const Domain&, const Domain&) = default;
};
struct OpaqueHost {
  std::string text;
  friend bool operator==(const OpaqueHost&, const OpaqueHost&) = default;
};
struct Ipv4Address {
  std::uint32_t value = 0;
  friend bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};
struct Ipv6Address {
  std::uint16_t pieces[8] = {};
  friend bool operator==(const Ipv6Address&, const Ipv6Address&) = default;
};
using Host = std::variant<Domain, Ipv4Address, Ipv6Address, OpaqueHost>;

// https://url.spec.whatwg.org/#concept-host-serializer
std::string serialize_host(const Host& host);

// https://url.spec.whatwg.org/#concept-url
struct Url {
  std::string scheme;  // ASCII lower case, without ":"
  std::string username;
  std::string password;
  std::optional<Host> host;
  std::optional<std::uint16_t> port;
  // A URL has either an opaque path (one text) or a list of path segments.
  std::variant<std::vector<std::string>, std::string> path = std::vector<std::string>{};
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool has_opaque_path() const { return std::holds_alternative<std::string>(path); }
  // https://url.spec.whatwg.org/#include-credentials
  bool includes_credentials() const { return !username.empty() || !password.empty(); }
  // https://url.spec.whatwg.org/#is-special
  bool is_special() const;

  // Serialized components, as the URL API's getters give them (without the ":", "?" or "#").
  std::string host_text() const;  // the serialized host, or "" when there is none
  std::string path_text() const;  // https://url.spec.whatwg.org/#url-path-serializer

  friend bool operator==(const Url&, const Url&) = default;
};

// https://url.spec.whatwg.org/#default-port
std::optional<std::uint16_t> default_port(std::string_view scheme);
// https://url.spec.whatwg.org/#special-scheme
bool is_special_scheme(std::string_view scheme);

// The parser's failure. Validation errors that do not end in failure are not reported.
struct ParseError {
  std::string_view message;  // a short constant text naming what failed, e.g. "invalid host"
};

// The states of the basic URL parser; only those usable as a state override are listed
// beside the start state. https://url.spec.whatwg.org/#concept-basic-url-parser
enum class State {
  SchemeStart,
  Scheme,
  Authority,
  Host,
  Hostname,
  Port,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// https://url.spec.whatwg.org/#concept-url-parser (the API parser; no blob URL entry lookup).
// `input` is UTF-8; invalid sequences read as U+FFFD.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// https://url.spec.whatwg.org/#concept-basic-url-parser with a url and a state override, as the
// URL API's setters and URL Pattern's canonicalization use it. On failure `url` may have been
// partly changed, as the standard's steps leave it. Returns success also where the standard
// returns without changing anything.
std::expected<void, ParseError> basic_parse(std::string_view input, Url& url, State state_override);

// https://url.spec.whatwg.org/#concept-url-serializer
std::string serialize(const Url& url, bool exclude_fragment = false);

// https://url.spec.whatwg.org/#concept-url-origin
struct TupleOrigin {
  std::string scheme;
  Host host;
  std::optional<std::uint16_t> port;
  friend bool operator==(const TupleOrigin&, const TupleOrigin&) = default;
};
struct OpaqueOrigin {
  friend bool operator==(const OpaqueOrigin&, const OpaqueOrigin&) = default;
};
using Origin = std::variant<TupleOrigin, OpaqueOrigin>;
Origin origin_of(const Url& url);
// https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin
std::string serialize_origin(const Origin& origin);

// https://url.spec.whatwg.org/#concept-domain-to-ascii (be_strict false), for the tests of
// the host parser and for callers that compare host names.
std::expected<std::string, ParseError> domain_to_ascii(std::string_view domain,
                                                       bool be_strict = false);
// https://url.spec.whatwg.org/#concept-host-parser
std::expected<Host, ParseError> parse_host(std::string_view input, bool is_opaque = false);

// The percent-encode sets. https://url.spec.whatwg.org/#percent-encoded-bytes
enum class EncodeSet {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  ApplicationXWwwFormUrlencoded,
};
// https://url.spec.whatwg.org/#string-utf-8-percent-encode
std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);
// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input);

}  // namespace url
