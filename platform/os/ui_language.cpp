/*
 * Reads the message locale from the environment and cuts a locale name down to its language.
 */
#include "platform/os/ui_language.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

namespace quillet::os {

std::string ui_locale() {
  // https://pubs.opengroup.org/onlinepubs/9799919799/basedefs/V1_chap08.html#tag_08_02
  constexpr std::array kVariables{"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : kVariables) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string locale_language(std::string_view locale) {
  // Without a separator `end` is npos and substr keeps the whole name: "C" gives "c".
  const auto end = locale.find_first_of("_.@-");
  std::string language{locale.substr(0, end)};
  for (char& c : language) {
    // Only ASCII letters change, whatever the C locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return language;
}

}  // namespace quillet::os
