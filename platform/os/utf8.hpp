// UTF-8 as text the system is handed: well-formedness and one code point at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet::os {

struct Utf8Sequence {
  char32_t code_point;
  std::size_t length;
};

// The well-formed UTF-8 sequence at the start of `text`, decoded, if there is one.
std::optional<Utf8Sequence> decode_first_utf8(std::string_view text);

// True when `text` is well-formed UTF-8 throughout.
bool is_well_formed_utf8(std::string_view text);

}  // namespace quillet::os
