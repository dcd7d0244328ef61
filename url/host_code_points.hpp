// https://url.spec.whatwg.org/#forbidden-host-code-point
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace url::detail {

inline constexpr std::uint8_t kForbiddenHost = 1;
inline constexpr std::uint8_t kForbiddenDomain = 2;

// Which bytes are forbidden host and forbidden domain code points; a byte >= 0x80 is part of a
// non-ASCII code point and never is.
inline constexpr std::array<std::uint8_t, 256> kForbiddenCodePoints = [] {
  std::array<std::uint8_t, 256> table{};
  constexpr std::string_view kForbiddenHostCodePoints{"\0\t\n\r #/:<>?@[\\]^|", 17};
  for (char c : kForbiddenHostCodePoints) {
    table[static_cast<unsigned char>(c)] |= kForbiddenHost | kForbiddenDomain;
  }
  // https://url.spec.whatwg.org/#forbidden-domain-code-point
  for (int c = 0; c <= 0x1F; ++c) table[c] |= kForbiddenDomain;
  table['%'] |= kForbiddenDomain;
  table[0x7F] |= kForbiddenDomain;
  return table;
}();

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  return kForbiddenCodePoints[c] & kForbiddenHost;
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  return kForbiddenCodePoints[c] & kForbiddenDomain;
}

}  // namespace url::detail
