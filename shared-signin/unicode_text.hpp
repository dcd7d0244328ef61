// The few Unicode text rules that the shared sign-in applies to texts it is given.
#pragma once

#include <string_view>

namespace quillet::signin {

// `text` without the characters of Unicode's White_Space property at either end. Bytes that do
// not form UTF-8 stop the trimming, as any other non-space character does.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace quillet::signin
