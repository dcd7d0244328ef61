#include "url/percent_encode_set.hpp"
#include "url/utf8.hpp"

namespace url {

// https://url.spec.whatwg.org/#string-utf-8-percent-encode
// https://url.spec.whatwg.org/#string-percent-encode-after-encoding (with UTF-8)
std::string utf8_percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string sanitized;
  if (!detail::is_valid_utf8(input)) {
    sanitized = detail::replace_invalid_utf8(input);
    input = sanitized;
  }
  std::string output;
  output.reserve(input.size());
  if (!space_as_plus) {
    detail::append_percent_encoded(output, input, set);
    return output;
  }
  for (char ch : input) {
    const auto byte = static_cast<unsigned char>(ch);
    // 4.1. If spaceAsPlus is true and byte is 0x20 (SP), append U+002B (+).
    if (byte == ' ') {
      output.push_back('+');
    } else if (detail::in_encode_set(byte, set)) {
      // 4.5. Otherwise, percent-encode byte.
      detail::append_percent_encoded_byte(output, byte);
    } else {
      // 4.4. If isomorph is not in percentEncodeSet, append isomorph.
      output.push_back(ch);
    }
  }
  return output;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  // 1. Let output be an empty byte sequence.
  std::string output;
  output.reserve(input.size());
  // 2. For each byte byte in input:
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char byte = input[i];
    // 2.1-2.2. Anything but "%" followed by two hex digits is copied as it is.
    if (byte != '%' || i + 2 >= input.size() || !detail::is_ascii_hex_digit(input[i + 1]) ||
        !detail::is_ascii_hex_digit(input[i + 2])) {
      output.push_back(byte);
      continue;
    }
    // 2.3. Append the byte the two hex digits name, and skip them.
    output.push_back(
        static_cast<char>(detail::hex_value(input[i + 1]) * 16 + detail::hex_value(input[i + 2])));
    i += 2;
  }
  // 3. Return output.
  return output;
}

}  // namespace url
