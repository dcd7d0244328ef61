// Conversions between UTF-8 texts and code point sequences. The pattern algorithms count in
// code points; the rest of the library holds UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace url::pattern {

// Decodes `input`; each ill-formed sequence reads as U+FFFD, as a USVString conversion does.
std::u32string to_code_points(std::string_view input);

void append_utf8(std::string& out, char32_t code_point);
std::string to_utf8(std::u32string_view input);

// The first code point of a UTF-8 text, or U+FFFD for an empty or ill-formed start.
char32_t first_code_point(std::string_view input);

}  // namespace url::pattern
