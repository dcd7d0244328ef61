// The user's UI language, as the locale variables name it.
#pragma once

#include <string>
#include <string_view>

namespace quillet::os {

// The locale that governs messages: the first non-empty of LC_ALL, LC_MESSAGES and LANG, as
// POSIX orders them; "" when all are unset or empty.
std::string ui_locale();

// The language part of a locale name ("fa" of "fa_IR.UTF-8@calendar"), lower-cased.
std::string locale_language(std::string_view locale);

}  // namespace quillet::os
