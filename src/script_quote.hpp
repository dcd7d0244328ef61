// Writing a text as a script string literal.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

// A double-quoted script string literal for the UTF-8 `text`: quote and backslash escaped,
// tab, CR, LF and NUL as "\t", "\r", "\n" and "\0", combining and invisible characters (and
// every space but U+0020) as "\u{hex}", everything else as itself. The result never holds a
// raw line break, line or paragraph separator, or an unescaped quote. Ill-formed UTF-8 is read
// as U+FFFD.
std::string quote_for_script(std::string_view text);

}  // namespace quillet
