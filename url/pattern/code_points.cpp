/*
 * Converts between UTF-8 and code points. Both decoding functions go through decode_one, which
 * consumes at least one byte per call, so decoding ends on any input and bad bytes become U+FFFD
 * instead of an error. Encoding does not check its argument.
 */
#include "url/pattern/code_points.hpp"

#include <cstdint>

namespace url::pattern {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `input[i]`, advancing `i` by the bytes consumed. An ill-formed
// sequence consumes its maximal subpart, as the Encoding Standard's UTF-8 decoder does.
// https://encoding.spec.whatwg.org/#utf-8-decoder
char32_t decode_one(std::string_view input, std::size_t& i) {
  // The caller guarantees i < input.size(). The unsigned cast keeps bytes from 0x80 up from
  // comparing as negative.
  const auto lead = static_cast<std::uint8_t>(input[i++]);
  if (lead < 0x80) return lead;
  std::size_t needed = 0;
  char32_t code_point = 0;
  // Range allowed for the next byte. Some leads narrow it to exclude overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  std::uint8_t lower = 0x80;
  std::uint8_t upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    code_point = lead & 0x07;
  } else {
    return kReplacement;
  }
  while (needed > 0) {
    if (i >= input.size()) return kReplacement;
    const auto byte = static_cast<std::uint8_t>(input[i]);
    // The offending byte is not consumed, so it is decoded afresh: E2 41 gives U+FFFD, then "A".
    if (byte < lower || byte > upper) return kReplacement;
    lower = 0x80;
    upper = 0xBF;
    // For E2 82 AC the value goes 0x2, 0x82, 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3F);
    ++i;
    --needed;
  }
  return code_point;
}

}  // namespace

std::u32string to_code_points(std::string_view input) {
  std::u32string result;
  result.reserve(input.size());
  std::size_t i = 0;
  while (i < input.size()) result.push_back(decode_one(input, i));
  return result;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string to_utf8(std::u32string_view input) {
  std::string result;
  result.reserve(input.size());
  for (char32_t cp : input) append_utf8(result, cp);
  return result;
}

char32_t first_code_point(std::string_view input) {
  // decode_one reads a byte unconditionally, so empty input must stop here.
  if (input.empty()) return kReplacement;
  std::size_t i = 0;
  return decode_one(input, i);
}

}  // namespace url::pattern
