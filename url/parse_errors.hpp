// The texts of the parser's failures, in one place. Each names what failed, briefly.
#pragma once

#include <string_view>

namespace url::errors {

// Every constant views a string literal, which lives for the whole run, so an error can hold the
// view without owning the text and stay valid after the failed call returns. Because they are
// inline, all translation units that include the header share one definition of each constant, and
// constexpr leaves nothing to initialise at startup.
inline constexpr std::string_view kMissingScheme = "missing scheme";
inline constexpr std::string_view kInvalidScheme = "invalid scheme";
inline constexpr std::string_view kMissingHost = "missing host";
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidHost = "invalid host";
inline constexpr std::string_view kInvalidDomain = "invalid domain";
inline constexpr std::string_view kForbiddenDomainCodePoint = "forbidden domain code point";
inline constexpr std::string_view kForbiddenHostCodePoint = "forbidden host code point";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidPort = "invalid port";
inline constexpr std::string_view kPortOutOfRange = "port out of range";
inline constexpr std::string_view kIdnaUnavailable = "IDNA unavailable";
inline constexpr std::string_view kInvalidUtf8Host = "host is not UTF-8";
inline constexpr std::string_view kNotApplicable = "not applicable to this URL";

}  // namespace url::errors
