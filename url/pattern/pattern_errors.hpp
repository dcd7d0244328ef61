// The texts of URL Pattern failures, in one place.
#pragma once

#include <string_view>

namespace url::pattern::errors {

// Returned by the pattern parser for a group that is not closed and for a token that fits nowhere
// in the grammar.
inline constexpr std::string_view kInvalidPatternSyntax = "invalid pattern syntax";
// Returned when a group name repeats within one pattern string; the parser checks one part list at
// a time.
inline constexpr std::string_view kDuplicateGroupName = "duplicate group name";
inline constexpr std::string_view kInvalidRegularExpression = "invalid regular expression";
inline constexpr std::string_view kInvalidProtocol = "invalid protocol";
inline constexpr std::string_view kInvalidHostname = "invalid hostname";
inline constexpr std::string_view kInvalidIpv6Hostname = "invalid IPv6 hostname";
inline constexpr std::string_view kInvalidPort = "invalid port";
inline constexpr std::string_view kInvalidPathname = "invalid pathname";
// Covers any parse failure of an init's base URL, whatever the cause.
inline constexpr std::string_view kInvalidBaseUrl = "invalid base URL";
inline constexpr std::string_view kRelativeWithoutBase = "relative pattern without a base URL";
inline constexpr std::string_view kRegexLimit = "regular expression limit reached";
inline constexpr std::string_view kRegexFailure = "regular expression failure";

}  // namespace url::pattern::errors
