#include "shared-signin/unicode_text.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "platform/os/utf8.hpp"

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

// Decodes the well-formed sequence that ends `text`, if there is one.
std::optional<os::Utf8Sequence> decode_last(std::string_view text) {
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const auto lead = static_cast<unsigned char>(text[text.size() - length]);
    if ((lead & 0xC0) == 0x80) continue;
    auto decoded = os::decode_first_utf8(text.substr(text.size() - length));
    if (decoded && decoded->length == length) return decoded;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  while (auto first = os::decode_first_utf8(text)) {
    if (!is_white_space(first->code_point)) break;
    text.remove_prefix(first->length);
  }
  while (auto last = decode_last(text)) {
    if (!is_white_space(last->code_point)) break;
    text.remove_suffix(last->length);
  }
  return text;
}

}  // namespace quillet::signin
