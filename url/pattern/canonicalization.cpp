#include "url/pattern/canonicalization.hpp"

#include <string>

#include "url/pattern/code_points.hpp"
#include "url/pattern/pattern_errors.hpp"

namespace url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#create-a-dummy-url
// Parsed once; each caller changes its own copy.
Url create_a_dummy_url() {
  static const Url dummy = [] {
    auto parsed = parse("https://dummy.invalid/");
    return parsed ? *parsed : Url{};
  }();
  return dummy;
}

bool is_ascii_hex_digit(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

}  // namespace

std::expected<std::string, PatternError> canonicalize_a_protocol(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2. The protocol in front of a dummy URL, through the ordinary parser.
  std::string input(value);
  input += "://dummy.invalid/";
  auto parse_result = parse(input);
  // 3.
  if (!parse_result) return std::unexpected(PatternError{errors::kInvalidProtocol});
  // 4.
  return std::move(parse_result->scheme);
}

std::expected<std::string, PatternError> canonicalize_a_username(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-4. Setting the username percent-encodes with the userinfo set.
  return utf8_percent_encode(value, EncodeSet::Userinfo);
}

std::expected<std::string, PatternError> canonicalize_a_password(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-4. Setting the password percent-encodes with the userinfo set.
  return utf8_percent_encode(value, EncodeSet::Userinfo);
}

std::expected<std::string, PatternError> canonicalize_a_hostname(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2.
  Url dummy_url = create_a_dummy_url();
  // 3-4.
  if (!basic_parse(value, dummy_url, State::Hostname)) {
    return std::unexpected(PatternError{errors::kInvalidHostname});
  }
  // 5.
  return dummy_url.host ? serialize_host(*dummy_url.host) : std::string();
}

std::expected<std::string, PatternError> canonicalize_an_ipv6_hostname(std::string_view value) {
  // 1.
  std::string result;
  // 2. Only hex digits, brackets and colons, in ASCII lower case.
  for (char32_t code_point : to_code_points(value)) {
    if (!is_ascii_hex_digit(code_point) && code_point != U'[' && code_point != U']' &&
        code_point != U':') {
      return std::unexpected(PatternError{errors::kInvalidIpv6Hostname});
    }
    char c = static_cast<char>(code_point);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    result.push_back(c);
  }
  // 3.
  return result;
}

std::expected<std::string, PatternError> canonicalize_a_port(
    std::string_view port_value, std::optional<std::string_view> protocol_value) {
  // 1.
  if (port_value.empty()) return std::string();
  // 2.
  Url dummy_url = create_a_dummy_url();
  // 3. With the protocol set, the parser drops its default port. Without one the dummy URL's
  // own "https" must not drop 443 from a pattern such as "443*", so no scheme stands in.
  dummy_url.scheme = protocol_value ? std::string(*protocol_value) : std::string();
  // 4-5.
  if (!basic_parse(port_value, dummy_url, State::Port)) {
    return std::unexpected(PatternError{errors::kInvalidPort});
  }
  // 6.
  return dummy_url.port ? std::to_string(*dummy_url.port) : std::string();
}

std::expected<std::string, PatternError> canonicalize_a_port_without_protocol(
    std::string_view port_value) {
  return canonicalize_a_port(port_value, std::nullopt);
}

std::expected<std::string, PatternError> canonicalize_a_pathname(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-4. A piece of a path must not gain the leading "/" the parser would add, nor lose a
  // leading "." to it, so it goes in behind "/-", which is taken off again below.
  const bool leading_slash = value.front() == '/';
  std::string modified_value = leading_slash ? "" : "/-";
  modified_value += value;
  // 5-7.
  Url dummy_url = create_a_dummy_url();
  dummy_url.path = std::vector<std::string>{};
  if (!basic_parse(modified_value, dummy_url, State::PathStart)) {
    return std::unexpected(PatternError{errors::kInvalidPathname});
  }
  // 8-9.
  std::string result = dummy_url.path_text();
  if (!leading_slash) result.erase(0, 2);
  // 10.
  return result;
}

std::expected<std::string, PatternError> canonicalize_an_opaque_pathname(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-3.
  Url dummy_url = create_a_dummy_url();
  dummy_url.path = std::string();
  // 4-5.
  if (!basic_parse(value, dummy_url, State::OpaquePath)) {
    return std::unexpected(PatternError{errors::kInvalidPathname});
  }
  // 6.
  return dummy_url.path_text();
}

std::expected<std::string, PatternError> canonicalize_a_search(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-4.
  Url dummy_url = create_a_dummy_url();
  dummy_url.query = std::string();
  (void)basic_parse(value, dummy_url, State::Query);
  // 5.
  return dummy_url.query.value_or(std::string());
}

std::expected<std::string, PatternError> canonicalize_a_hash(std::string_view value) {
  // 1.
  if (value.empty()) return std::string();
  // 2-4.
  Url dummy_url = create_a_dummy_url();
  dummy_url.fragment = std::string();
  (void)basic_parse(value, dummy_url, State::Fragment);
  // 5.
  return dummy_url.fragment.value_or(std::string());
}

}  // namespace url::pattern
