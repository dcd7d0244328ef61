// The encoding callbacks: each puts a piece of fixed pattern text into the form the URL parser
// gives that component. https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "url/pattern/url_pattern.hpp"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol
std::expected<std::string, PatternError> canonicalize_a_protocol(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-username
std::expected<std::string, PatternError> canonicalize_a_username(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-password
std::expected<std::string, PatternError> canonicalize_a_password(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname
std::expected<std::string, PatternError> canonicalize_a_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
std::expected<std::string, PatternError> canonicalize_an_ipv6_hostname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-port
std::expected<std::string, PatternError> canonicalize_a_port(
    std::string_view port_value, std::optional<std::string_view> protocol_value);
// The port callback of a pattern, which names no protocol.
std::expected<std::string, PatternError> canonicalize_a_port_without_protocol(
    std::string_view port_value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname
std::expected<std::string, PatternError> canonicalize_a_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
std::expected<std::string, PatternError> canonicalize_an_opaque_pathname(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-search
std::expected<std::string, PatternError> canonicalize_a_search(std::string_view value);
// https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
std::expected<std::string, PatternError> canonicalize_a_hash(std::string_view value);

}  // namespace url::pattern
