/*
 * Decodes one sequence at a time; the whole-text check repeats that decoder, dropping each
 * sequence's bytes until none are left or one fails.
 */
#include "platform/os/utf8.hpp"

namespace quillet::os {

// https://encoding.spec.whatwg.org/#utf-8-decoder (no surrogates, no overlong forms, at most
// U+10FFFF).
std::optional<Utf8Sequence> decode_first_utf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Utf8Sequence{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  // Bounds for the second byte only: the leads E0, ED, F0 and F4 narrow them to shut out overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[k]);
    if (byte < (k == 1 ? lower : 0x80) || byte > (k == 1 ? upper : 0xBF)) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  return Utf8Sequence{value, length};
}

bool is_well_formed_utf8(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_first_utf8(text);
    if (!decoded) return false;
    // The length is at least 1, so the loop always ends.
    text.remove_prefix(decoded->length);
  }
  return true;
}

}  // namespace quillet::os
