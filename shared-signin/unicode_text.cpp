#include "shared-signin/unicode_text.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace quillet::signin {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Unicode's White_Space property (PropList.txt).
constexpr std::array<CodePointRange, 10> kWhiteSpace{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

bool is_white_space(char32_t code_point) {
  for (const auto& range : kWhiteSpace) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the well-formed UTF-8 sequence at the start of `text`, if there is one.
std::optional<Decoded> decode_first(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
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
    value = (value << 6) | (byte & 0x3F);
  }
  return Decoded{value, length};
}

// Decodes the well-formed sequence that ends `text`, if there is one.
std::optional<Decoded> decode_last(std::string_view text) {
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const auto lead = static_cast<unsigned char>(text[text.size() - length]);
    if ((lead & 0xC0) == 0x80) continue;
    auto decoded = decode_first(text.substr(text.size() - length));
    if (decoded && decoded->length == length) return decoded;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  while (auto first = decode_first(text)) {
    if (!is_white_space(first->code_point)) break;
    text.remove_prefix(first->length);
  }
  while (auto last = decode_last(text)) {
    if (!is_white_space(last->code_point)) break;
    text.remove_suffix(last->length);
  }
  return text;
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    auto decoded = decode_first(text);
    if (!decoded) return false;
    text.remove_prefix(decoded->length);
  }
  return true;
}

}  // namespace quillet::signin
