// UTF-8 well-formedness, as the Encoding Standard's UTF-8 decoder judges it.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// True when `input` is well-formed UTF-8 (no surrogates, no overlong forms, nothing past
// U+10FFFF).
bool is_valid_utf8(std::string_view input);

// `input` with every ill-formed sequence replaced by U+FFFD, maximal subpart by maximal subpart.
// https://encoding.spec.whatwg.org/#utf-8-decoder
std::string replace_invalid_utf8(std::string_view input);

constexpr bool is_ascii(std::string_view input) {
  for (char ch : input) {
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  }
  return true;
}

}  // namespace url::detail
