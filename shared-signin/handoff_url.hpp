// The browser address that hands a sign-in over to the panel page.
#pragma once

#include <string>
#include <string_view>

namespace quillet::signin {

// SIGNIN_ORIGIN, "/api/sso/session?ticket=", the ticket, "&next=", the path, both components
// percent-encoded.
std::string session_handoff_url(std::string_view ticket, std::string_view next);

// Every byte but RFC 3986's unreserved characters as "%" and two upper-case hex digits.
std::string percent_encode_component(std::string_view text);

// The part of an address from its path on, as a path on the same origin that always begins
// with exactly one "/" followed by neither "/" nor "\".
std::string normalize_next_path(std::string_view address);

}  // namespace quillet::signin
